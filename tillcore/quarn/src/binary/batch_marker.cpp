#include "quarn/src/binary/batch_marker.h"

#include <cstring>
#include <string>

#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/frame.h"
#include "quarn/src/crypto/crc32.h"

namespace till::batch_marker {
namespace {

void putUint32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void write(uint8_t* at, uint64_t batchBytes) {
  uint8_t* p = at;
  putUint32(p, static_cast<uint32_t>(kFrameBytes));
  p += 4;
  *p++ = format::kTextKey;
  *p++ = static_cast<uint8_t>(kKeyPrefix.size() + kDigits);
  std::memcpy(p, kKeyPrefix.data(), kKeyPrefix.size());
  p += kKeyPrefix.size();
  for (std::size_t i = kDigits; i-- > 0;) {
    p[i] = static_cast<uint8_t>('0' + batchBytes % 10);
    batchBytes /= 10;
  }
  p += kDigits;
  putUint32(p, Crc32::compute(at, 0, kFrameBytes - format::kCrcBytes));
}

std::optional<uint64_t> batchBytes(const Frame& frame) {
  if (!frame.deleted) return std::nullopt;
  const std::string* key = std::get_if<std::string>(&frame.key);
  if (!key || key->size() != kKeyPrefix.size() + kDigits || !key->starts_with(kKeyPrefix))
    return std::nullopt;
  uint64_t bytes = 0;
  for (std::size_t i = kKeyPrefix.size(); i < key->size(); ++i) {
    const char c = (*key)[i];
    if (c < '0' || c > '9' || bytes > (UINT64_MAX - 9) / 10) return std::nullopt;
    bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
  }
  return bytes;
}

bool isReserved(const QuarnKey& key) {
  const std::string* text = std::get_if<std::string>(&key);
  return text && text->starts_with(kKeyPrefix);
}

}  // namespace till::batch_marker
