#pragma once
// CRC-32/ISO-HDLC (IEEE 802.3, as zlib and PNG): reflected polynomial EDB88320, register
// seeded with FFFFFFFF, final exclusive-or FFFFFFFF. compute starts afresh; extend goes on
// from the checksum of the bytes before (compute(a + b) == extend(compute(a), b)).

#include <cstddef>
#include <cstdint>

namespace till {

class Crc32 {
 public:
  static uint32_t compute(const uint8_t* bytes, std::size_t start, std::size_t count);
  static uint32_t extend(uint32_t crc, const uint8_t* bytes, std::size_t count);
};

}  // namespace till
