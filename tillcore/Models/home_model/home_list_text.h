#pragma once
// Reading a stored catalogue text straight into records with a reader made for the job, without
// a JSON tree of the whole text. It answers only where its records are exactly those of the
// general road (parseJsonText, then HomeData::fromJson per element); for a text it is not sure
// of (any fault, a value of a kind a field refuses) it answers nothing, and the caller takes
// the general road, which also gives the exact error.

#include <optional>
#include <string_view>
#include <vector>

#include "Models/home_model/home_model.h"

namespace till {

std::optional<std::vector<HomeData>> readHomeListText(std::string_view text);

}  // namespace till
