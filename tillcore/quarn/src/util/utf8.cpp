#include "quarn/src/util/utf8.h"

#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace till::utf8 {
namespace {

// Length of the valid sequence at text[i], or 0 when it is malformed; cp gets its code point.
std::size_t decodeAt(std::string_view text, std::size_t i, uint32_t& cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  unsigned char c = s[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Where the run of ASCII bytes from text[i] on ends (text.size() when it reaches the end).
// Texts are mostly ASCII, and a load checks every text of a box: sixty-four bytes a step,
// then sixteen, then the rest in one last (overlapping) step.
std::size_t asciiRunEnd(std::string_view text, std::size_t i) {
  const char* s = text.data();
  const std::size_t n = text.size();
#if defined(__x86_64__)
  auto high = [&](std::size_t at) {
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)));
  };
  while (i + 64 <= n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
    i += 64;
  }
  while (i + 16 <= n) {
    if (int m = high(i)) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    i += 16;
  }
  if (i < n && n >= 16) {
    if (int m = high(n - 16); (m >> (16 - (n - i))) == 0) return n;
  }
#else
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
#endif
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Offset of the first malformed byte, or npos.
std::size_t firstInvalid(std::string_view text) {
  std::size_t i = 0, n = text.size();
  while ((i = asciiRunEnd(text, i)) < n) {
    uint32_t cp;
    std::size_t len = decodeAt(text, i, cp);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace

bool isValid(std::string_view text) { return firstInvalid(text) == std::string_view::npos; }

void requireValid(std::string_view text) {
  std::size_t at = firstInvalid(text);
  if (at != std::string_view::npos) {
    throw std::invalid_argument("FormatException: Invalid UTF-8 byte (at offset " + std::to_string(at) + ")");
  }
}

int compareUtf16(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
    i += 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
  // UTF-8 byte order is code point order. UTF-16 differs only where a supplementary
  // character (lead byte F0..F4, surrogates D800..) meets U+E000..U+FFFF (lead EE, EF); a
  // difference inside one code point (a continuation byte) cannot be such a pair.
  bool leadA = (ca & 0xC0) != 0x80, leadB = (cb & 0xC0) != 0x80;
  if (leadA && leadB) {
    if (ca >= 0xF0 && (cb == 0xEE || cb == 0xEF)) return -1;
    if (cb >= 0xF0 && (ca == 0xEE || ca == 0xEF)) return 1;
  }
  return ca < cb ? -1 : 1;
}

bool toLatin1(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    uint32_t cp;
    std::size_t len = decodeAt(text, i, cp);
    if (len == 0 || cp > 0xFF) return false;
    out.push_back(static_cast<char>(cp));
    i += len;
  }
  return true;
}

std::string fromLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace till::utf8
