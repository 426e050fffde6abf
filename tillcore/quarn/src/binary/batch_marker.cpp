#include "quarn/src/binary/batch_marker.h"

#include <cstring>
#include <string>

#include "quarn/src/binary/frame.h"

namespace till::batch_marker {

QuarnKey keyFor(uint64_t batchBytes) {
  std::string key(kKeyPrefix.size() + kDigits, '0');
  std::memcpy(key.data(), kKeyPrefix.data(), kKeyPrefix.size());
  for (std::size_t i = key.size(); batchBytes > 0; batchBytes /= 10)
    key[--i] = static_cast<char>('0' + batchBytes % 10);
  return key;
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
