/*
 * Writes code points as UTF-8 and measures well-formed sequences without decoding them; neither
 * function keeps state.
 */
#include "platform/utf8_text.h"

namespace till {

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+20AC, for example, splits into 2, 0x02 and 0x2C and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::size_t utf8SequenceLength(const char* at, const char* end) {
  if (at >= end) return 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(at[k]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  std::size_t more;
  // These bounds apply to the second byte alone: E0 and F0 raise the low one against overlong
  // forms, ED lowers the high one against surrogates, F4 against values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checked before the following bytes are read: E2 82 at the end has 2 bytes left and needs more
  // than 2, so the answer is 0.
  if (static_cast<std::size_t>(end - at) <= more) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t k = 2; k <= more; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return more + 1;
}

}  // namespace till
