#pragma once
// JSON texts in and out of the system: server answers, stored values, request bodies.
//
// parseJsonText reads any text from outside. It refuses nesting deeper than kMaxJsonDepth
// before the parser or any recursive reader can overflow the stack on a hostile or damaged
// text.
//
// toJsonText writes compact JSON (no blanks), keys in the value's order, UTF-8 kept as it is
// (invalid bytes replaced by U+FFFD instead of failing), reals in the system's number form
// (shortestText: 2 as 2.0), so a stored text and the text form of its numbers always agree.
// NaN and the infinities, which JSON cannot hold, are written as null.

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace till {

inline constexpr int kMaxJsonDepth = 512;

// A text that is not JSON, or nests too deeply. The message tells where, never what the text
// held there (an answer may carry a token).
class JsonTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::ordered_json parseJsonText(std::string_view text);

std::string toJsonText(const nlohmann::ordered_json& value);

}  // namespace till
