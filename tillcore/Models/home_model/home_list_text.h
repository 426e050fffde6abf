#pragma once
// Reading a catalogue text (the store's answer or the stored copy) straight into records with a
// reader made for the job, without a JSON tree or a second copy of the whole text: it reads one
// product at a time, in one pass over its text. It answers only where its records are exactly
// those of the general road (parseJsonText, then HomeData::fromJson per element): it takes what
// the JSON library takes and decides each number from its own text as the library does (-0 a
// signed integer, 0 an unsigned one, -0.0 and -0e1 reals), so what a string holds is only ever
// text. For a text it is not sure of (any fault, a value of a kind a field refuses) it answers
// nothing, and the caller takes the general road, which also gives the exact error. A text
// holding a NUL byte is never its to read (no JSON text holds one).
//
// Memory follows the records: no record is made for an element before every element has been
// read (a damaged or hostile list costs nothing beyond its text), and nothing is kept per
// element beyond its record. The reader keeps no state outside its call, and reads a large
// list in parts on a few threads (it is meant to run on a worker).
//
// visitHomeListText reads the same way but keeps nothing: each record goes to the caller with
// its element's place in the text, and readHomeListElement reads one such element again. A
// catalogue so read is kept as its text, and a product is read from it when it is shown.
//
// homeListText writes the HomeData writer's compact JSON list one product at a time, without a
// tree of the whole list (the stored form of records the general road made).

#include <cstddef>
#include <functional>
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

// How much of each record a reader keeps: all of it; only what the product search and the
// category filter ask (title, SKU, slug, product id, and each category once); or only the
// product id (the text is checked, nothing of it copied).
enum class HomeListKeeps { record, searchTexts, nothing };

// The elements of one part of a list, which visitHomeListText hands over in order on one thread.
inline constexpr std::size_t kHomeListPart = 4000;

std::optional<std::vector<HomeData>> readHomeListText(std::string_view text,
                                                      ProductIds ids = ProductIds::mayLack);

// Where one element lies in a list text.
struct ListElementSpan {
  std::size_t at = 0;
  std::size_t size = 0;
};
// Called once for every element (index in list order, its place in the text, its record), on
// up to four threads at once; the elements of one part (kHomeListPart of them, from a multiple
// of it) in order on one thread, the parts in no order. The record is the callee's to take.
using HomeListVisitor = std::function<void(std::size_t index, ListElementSpan span, HomeData& product)>;
// Reads the text as readHomeListText does, element after element, and hands each record to
// `each` instead of keeping it: false when the text is not this reader's (the general road
// decides then), with `each` maybe called for some elements already.
// `counted`, when given, is told the number of elements once, before any element is read.
bool visitHomeListText(std::string_view text, ProductIds ids, const HomeListVisitor& each,
                       const std::function<void(std::size_t count)>& counted = {},
                       HomeListKeeps keeps = HomeListKeeps::record);
// One element read by the list reader alone: nothing when it is not sure of it.
std::optional<HomeData> readHomeListElementIfSure(std::string_view element,
                                                  HomeListKeeps keeps = HomeListKeeps::record);
// Whether a text is JSON up to a number too large for a double, its first fault (read from the
// start as the JSON library reads it; nesting deeper than the reader's limit is left undecided).
bool failsOnANumberBeyondADouble(std::string_view text);
// One element of a list text that visitHomeListText read, read again into the same record.
// Any other text takes the general road (HomeData::fromJson of its tree): DecodingError, or
// JsonTextError for a text that is not JSON.
HomeData readHomeListElement(std::string_view element);
// The same for the element that begins at `at` of a list text visitHomeListText read (its
// ListElementSpan::at): the element's end is found again from there.
HomeData readHomeListElementAt(std::string_view text, std::size_t at);
// The general road's check of a decoded answer: every element that is an object has a
// non-null "product_id" (ProductWithoutIdError otherwise).
void requireProductIds(const nlohmann::ordered_json& list);
std::string homeListText(const std::vector<HomeData>& products);

// The store's catalogue answer: its list text as it came, when the list reader reads all of it
// (the text is then the one copy of the products: it is stored as it is), or the records the
// general road made of it.
struct HomeCatalogueAnswer {
  std::string text;
  std::optional<std::vector<HomeData>> records;
  std::size_t count = 0;  // products

  // Every product, read (again) into records.
  std::vector<HomeData> products() const;
};

}  // namespace till
