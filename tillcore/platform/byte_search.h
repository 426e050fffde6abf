#pragma once
// Finding a byte string inside a large text, as std::string_view::find does, but scanning many
// bytes per step: the product search runs over the whole catalogue on every keystroke.

#include <cstddef>
#include <string_view>

namespace till {

// The first position at or after `from` where `needle` starts in `text`, or npos. An empty
// needle is found at `from` (when from <= text.size()).
std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace till
