#pragma once
// Frame: one write of one key, in memory and in the data file. The key index, the pending
// write and compaction share a frame through FramePtr, so the offset an append assigns is the
// offset the index sees.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quarn/src/binary/quarn_key.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class Frame {
 public:
  // A value frame (a null value included: that is not a deletion).
  Frame(QuarnKey key, QuarnValue value, std::optional<uint32_t> length = std::nullopt, int64_t offset = -1)
      : key(std::move(key)), value(std::move(value)), length(length), offset(offset) {}
  // A deletion frame: no value bytes at all.
  static Frame deletedFrame(QuarnKey key, std::optional<uint32_t> length = std::nullopt);

  QuarnKey key;
  QuarnValue value;  // null in a deletion frame
  bool deleted = false;
  std::optional<uint32_t> length;  // bytes in the file, set once encoded or read
  int64_t offset = -1;             // position in the data file, -1 until written

  // Equality ignores the offset.
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
  }
  std::string toString() const;
};

using FramePtr = std::shared_ptr<Frame>;

}  // namespace till
