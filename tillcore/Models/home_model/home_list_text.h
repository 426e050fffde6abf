#pragma once
// Reading a catalogue text (the store's answer or the stored copy) straight into records with a
// reader made for the job, without a JSON tree or a second copy of the whole text: it reads one
// product at a time. It answers only where its records are exactly those of the general road
// (parseJsonText, then HomeData::fromJson per element); for a text it is not sure of (any
// fault, a value of a kind a field refuses) it answers nothing, and the caller takes the
// general road, which also gives the exact error. A text holding a NUL byte is never its to
// read (no JSON text holds one).
//
// Memory follows the records: no record is made for an element before every element has been
// read (a damaged or hostile list costs nothing beyond its text), and nothing is kept per
// element beyond its record. The reader keeps no state outside its call, and reads a large
// list in parts on a few threads (it is meant to run on a worker).
//
// homeListText writes the stored form (the HomeData writer's compact JSON list) one product at
// a time, without a tree of the whole list.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Models/home_model/home_model.h"

namespace till {

// A product of the store's answer without a product id.
class ProductWithoutIdError : public std::runtime_error {
 public:
  ProductWithoutIdError() : std::runtime_error("A product of the answer has no product id.") {}
};

// Whether every product must carry a product id (a number, not null): the store's answers do,
// and one without is a damaged answer, refused with ProductWithoutIdError (the general road
// refuses it too, see requireProductIds). The stored copy reads as the record's reader has it.
enum class ProductIds { mayLack, required };

std::optional<std::vector<HomeData>> readHomeListText(std::string_view text,
                                                      ProductIds ids = ProductIds::mayLack);
// The general road's check of a decoded answer: every element that is an object has a
// non-null "product_id" (ProductWithoutIdError otherwise).
void requireProductIds(const nlohmann::ordered_json& list);
std::string homeListText(const std::vector<HomeData>& products);

}  // namespace till
