#pragma once
// UTF-8 helpers of the byte format: texts are written and read as strict UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF; NUL is a valid character).

#include <cstdint>
#include <string>
#include <string_view>

namespace till::utf8 {

bool isValid(std::string_view text);

// Throws std::invalid_argument naming the first bad byte.
void requireValid(std::string_view text);

// Orders two valid UTF-8 texts by their UTF-16 code units (the key order of a box).
int compareUtf16(std::string_view a, std::string_view b);

// Latin-1 conversions for one-byte-per-character fields. toLatin1 gives false when a
// character's code is above 255 (or the text is not valid UTF-8).
bool toLatin1(std::string_view text, std::string& out);
std::string fromLatin1(std::string_view bytes);

}  // namespace till::utf8
