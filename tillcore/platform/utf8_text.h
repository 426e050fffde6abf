#pragma once
// UTF-8 as the JSON library and the HTML reader have it: writing a code point, and the length
// of a well-formed sequence (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <string>

namespace till {

// Appends the code point's UTF-8 bytes (a code point up to U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t code);

// The bytes of the well-formed sequence that begins at `at` (1 for ASCII, up to 4), or 0 when
// none begins there or it runs past `end`.
std::size_t utf8SequenceLength(const char* at, const char* end);

}  // namespace till
