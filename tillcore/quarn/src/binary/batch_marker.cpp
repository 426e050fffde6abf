/*
 * Turns a batch's byte count and its frames' checksums into a text key and parses such a key back.
 * keyFor and frameBytesFor take their layout from the same helpers, widthFor and committedFor, so
 * the marker's length follows from the frame count alone, before any checksum is known. batchOf
 * rebuilds the Batch, and commits then compares a frame's checksum under the width the key itself
 * names.
 */
#include "quarn/src/binary/batch_marker.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "quarn/src/binary/frame.h"

namespace till::batch_marker {
namespace {

constexpr std::size_t kFixedKeyBytes = kKeyPrefix.size() + kDigits;
constexpr std::size_t kRoom = kMaxKeyBytes - kFixedKeyBytes - 1;  // after the width digit
constexpr char kHex[] = "0123456789abcdef";

// Hex digits per frame: the most that let every frame in, at least one; frames beyond the room
// go uncommitted.
unsigned widthFor(std::size_t frames) {
  // No frames means no width, and the division below needs a nonzero count. With kRoom at 227, 28
  // frames get 8 digits, 50 get 4, and 300 get 1, of which the first 227 are committed.
  if (frames == 0) return 0;
  return static_cast<unsigned>(std::clamp<std::size_t>(kRoom / frames, 1, 8));
}

std::size_t committedFor(std::size_t frames) {
  const unsigned width = widthFor(frames);
  return width == 0 ? 0 : std::min(frames, kRoom / width);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint32_t lowBits(uint32_t crc, unsigned width) {
  // Full width is handled apart because shifting a 32-bit one by 32 is undefined. Width 3 masks
  // with 0xFFF.
  return width >= 8 ? crc : crc & ((uint32_t{1} << (4 * width)) - 1);
}

}  // namespace

bool Batch::commits(std::size_t index, uint32_t crc) const {
  return index >= checksums.size() || checksums[index] == lowBits(crc, width);
}

std::size_t frameBytesFor(std::size_t frames) {
  const std::size_t committed = committedFor(frames);
  const std::size_t key = kFixedKeyBytes + (committed > 0 ? 1 + committed * widthFor(frames) : 0);
  return 4 + 1 + 1 + key + 4;
}

QuarnKey keyFor(uint64_t batchBytes, const std::vector<uint32_t>& frameCrcs) {
  std::string key(kFixedKeyBytes, '0');
  std::memcpy(key.data(), kKeyPrefix.data(), kKeyPrefix.size());
  // Digits fill from the right over the '0' padding. Twenty digits hold the largest 64-bit count,
  // so i never backs into the prefix.
  for (std::size_t i = key.size(); batchBytes > 0; batchBytes /= 10)
    key[--i] = static_cast<char>('0' + batchBytes % 10);
  const std::size_t committed = committedFor(frameCrcs.size());
  if (committed == 0) return key;
  const unsigned width = widthFor(frameCrcs.size());
  key.push_back(static_cast<char>('0' + width));
  for (std::size_t f = 0; f < committed; ++f) {
    const uint32_t bits = lowBits(frameCrcs[f], width);
    for (unsigned d = width; d-- > 0;) key.push_back(kHex[(bits >> (4 * d)) & 0xF]);
  }
  return key;
}

std::optional<Batch> batchOf(const Frame& frame) {
  if (!frame.deleted) return std::nullopt;
  const std::string* key = std::get_if<std::string>(&frame.key);
  if (!key || key->size() < kFixedKeyBytes || !key->starts_with(kKeyPrefix)) return std::nullopt;
  Batch batch;
  for (std::size_t i = kKeyPrefix.size(); i < kFixedKeyBytes; ++i) {
    const char c = (*key)[i];
    // The bound is tested before the multiplication, so bytes * 10 + 9 cannot wrap.
    if (c < '0' || c > '9' || batch.bytes > (UINT64_MAX - 9) / 10) return std::nullopt;
    batch.bytes = batch.bytes * 10 + static_cast<uint64_t>(c - '0');
  }
  if (key->size() == kFixedKeyBytes) return batch;
  const char w = (*key)[kFixedKeyBytes];
  if (w < '1' || w > '8') return std::nullopt;
  batch.width = static_cast<unsigned>(w - '0');
  const std::size_t digits = key->size() - kFixedKeyBytes - 1;
  // The digits must divide evenly: 16 digits at width 8 are two checksums, 15 are no marker.
  if (digits == 0 || digits % batch.width != 0) return std::nullopt;
  for (std::size_t at = kFixedKeyBytes + 1; at < key->size(); at += batch.width) {
    uint32_t bits = 0;
    for (std::size_t d = 0; d < batch.width; ++d) {
      const int v = hexValue((*key)[at + d]);
      if (v < 0) return std::nullopt;
      bits = bits << 4 | static_cast<uint32_t>(v);
    }
    batch.checksums.push_back(bits);
  }
  return batch;
}

bool isReserved(const QuarnKey& key) {
  const std::string* text = std::get_if<std::string>(&key);
  return text && text->starts_with(kKeyPrefix);
}

}  // namespace till::batch_marker
