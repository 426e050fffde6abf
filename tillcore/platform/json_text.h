#pragma once
// JSON texts in and out of the system: server answers, stored values, request bodies.
//
// parseJsonText reads any text from outside, in time linear in its length, into the tree the
// JSON library's own parser gives. A JSON text is one value and blanks: any other byte after
// the value is refused, a NUL byte too (the library's parser takes a NUL for the text's end) (key order kept;
// a repeated key keeps its first place and its last value). It refuses nesting deeper than kMaxJsonDepth
// before the parser or any recursive reader can overflow the stack on a hostile or damaged text, and, when
// given a bound, a text whose tree would take more memory than that (counted as it is built, so the memory is
// never taken).
//
// toJsonText writes compact JSON (no blanks), keys in the value's order, UTF-8 kept as it is
// (invalid bytes replaced by U+FFFD instead of failing), reals in the system's number form
// (shortestText: 2 as 2.0), so a stored text and the text form of its numbers always agree.
// NaN and the infinities, which JSON cannot hold, are written as null.

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace till {

inline constexpr int kMaxJsonDepth = 512;

// A text that is not JSON, or nests too deeply. The message tells where, never what the text
// held there (an answer may carry a token).
class JsonTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text whose decoded tree would pass the bound it was read with.
class JsonTooLargeError : public JsonTextError {
 public:
  using JsonTextError::JsonTextError;
};

inline constexpr std::size_t kUnboundedJsonTree = static_cast<std::size_t>(-1);

nlohmann::ordered_json parseJsonText(std::string_view text, std::size_t maxTreeBytes = kUnboundedJsonTree);

// Reads the text as parseJsonText does, with the same faults, and builds nothing. A text that
// `failsOnANumberBeyondADouble` finds to be JSON up to a number too large for a double is
// refused with the library's fault for it without the library's parser, which copies such a
// number several times over (a number of megabytes would cost many times the text).
void checkJsonText(std::string_view text,
                   const std::function<bool(std::string_view)>& failsOnANumberBeyondADouble = {});

std::string toJsonText(const nlohmann::ordered_json& value);

// The text form of a value: a text unchanged (no quotes), an integer in decimal, a real by
// shortestText (25 as 25.0), "true"/"false", null as "null", a list or object as toJsonText
// writes it.
std::string jsonTextForm(const nlohmann::ordered_json& value);

// The texts of a JSON array's elements, each as written without the blanks around it: views
// into `arrayText`, which has been read as an array already (this finds the commas and the
// brackets outside strings and checks nothing else).
std::vector<std::string_view> jsonArrayElements(std::string_view arrayText);

// The texts of the elements of a text shaped as a JSON list, each without the blanks around
// it, found by quotes, brackets and commas alone: views into `text`. Nothing when the text is
// not so shaped (blanks only around the one list; elements split by single commas) or an
// element nests deeper than maxDepth. The elements are not checked: each is still to be
// parsed, so a list of them reads as the whole text would.
std::optional<std::vector<std::string_view>> jsonListElementTexts(std::string_view text,
                                                                  std::size_t maxDepth);

// The same walk without the list of views: calls element(text, offset) for each element as
// jsonListElementTexts would give it, in order, and answers whether the whole text is so
// shaped (elements before a fault have been given already). A reader that keeps a record per
// element then holds nothing per element beyond its record.
bool forEachJsonListElement(std::string_view text, std::size_t maxDepth,
                            const std::function<void(std::string_view element, std::size_t offset)>& element);

// From `at`, where an element of such a list begins, the next `count` elements (fewer at the
// list's end), as forEachJsonListElement gives them; for a text that walk accepted.
void forJsonListElementsFrom(std::string_view text, std::size_t at, std::size_t count, std::size_t maxDepth,
                             const std::function<void(std::string_view element)>& element);

}  // namespace till
