#include "platform/byte_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace till {

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t n = needle.size();
  if (from > text.size()) return std::string_view::npos;
  if (n == 0) return from;
  if (n > text.size() - from) return std::string_view::npos;
  const char* base = text.data();
  const std::size_t last = text.size() - n;  // the last position a match can start at
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen candidate starts at once: those whose first and last bytes match the needle's;
  // only they are compared whole.
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i lastByte = _mm_set1_epi8(needle.back());
  for (; i + 15 <= last; i += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + n - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, lastByte))));
    while (mask) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (n <= 2 || std::memcmp(base + at + 1, needle.data() + 1, n - 2) == 0) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (base[i] == needle.front() && std::memcmp(base + i, needle.data(), n) == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace till
