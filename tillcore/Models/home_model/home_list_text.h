#pragma once
// Reading a catalogue text (the store's answer or the stored copy) straight into records with a
// reader made for the job, without a JSON tree or a second copy of the whole text: it reads one
// product at a time. It answers only where its records are exactly those of the general road
// (parseJsonText, then HomeData::fromJson per element); for a text it is not sure of (any
// fault, a value of a kind a field refuses) it answers nothing, and the caller takes the
// general road, which also gives the exact error.
//
// homeListText writes the stored form (the HomeData writer's compact JSON list) one product at
// a time, without a tree of the whole list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/home_model/home_model.h"

namespace till {

std::optional<std::vector<HomeData>> readHomeListText(std::string_view text);
std::string homeListText(const std::vector<HomeData>& products);

}  // namespace till
