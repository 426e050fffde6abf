#include "quarn/src/crypto/crc32.h"

#include <array>
#include <cstring>

namespace till {
namespace {

// Eight tables let the loop consume eight bytes per step (slicing-by-8); the result is the
// same as the byte-at-a-time table walk.
struct Tables {
  std::array<std::array<uint32_t, 256>, 8> t{};
  constexpr Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i;
      for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
      t[0][i] = r;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
  }
};
constexpr Tables kTables;

}  // namespace

uint32_t Crc32::compute(const uint8_t* bytes, std::size_t start, std::size_t count) {
  const auto& t = kTables.t;
  const uint8_t* p = bytes + start;
  uint32_t r = 0xFFFFFFFFu;
  while (count >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= r;  // little-endian host (x86-64)
    r = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    count -= 8;
  }
  while (count--) r = t[0][(r ^ *p++) & 0xFF] ^ (r >> 8);
  return r ^ 0xFFFFFFFFu;
}

}  // namespace till
