#pragma once
// Frame: one write of one key, in memory and in the data file. The key index, the pending
// write and compaction share a frame through FramePtr, so the offset an append assigns is the
// offset the index sees.
//
// A load makes one frame per frame in the file, so a frame is kept small: the value sits
// behind a pointer, and a text or byte-list value read by a load stays in its load block
// until it is first asked for. A load's frames lie in slabs of hundreds (FrameSlab).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quarn/src/binary/load_block.h"
#include "quarn/src/binary/quarn_key.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class Frame {
 public:
  // A value frame (a null value included: that is not a deletion).
  Frame(QuarnKey key, QuarnValue value, std::optional<uint32_t> length = std::nullopt, int64_t offset = -1)
      : key(std::move(key)),
        length(length),
        offset(offset),
        value_(std::make_unique<const QuarnValue>(std::move(value))) {}
  // A copy has a value of its own (or shares the load block).
  Frame(const Frame& other);
  Frame& operator=(const Frame& other);
  Frame(Frame&&) noexcept = default;
  Frame& operator=(Frame&&) noexcept = default;
  ~Frame() = default;
  // A deletion frame: no value bytes at all.
  static Frame deletedFrame(QuarnKey key, std::optional<uint32_t> length = std::nullopt);
  // A text (or byte-list) value a load left in its block: the size bytes at offset at of the
  // block, already checked (UTF-8 for a text).
  enum class Slice : uint8_t { Text, Bytes };
  Frame(QuarnKey key, LoadBlockRef block, Slice kind, uint32_t at, uint32_t size, uint32_t length)
      : key(std::move(key)),
        length(length),
        block_(std::move(block)),
        sliceAt_(at),
        sliceSize_(size),
        sliceKind_(kind) {}
  // The same with a text key made in place from the load's bytes.
  struct TextKey {
    std::string_view text;
  };
  Frame(TextKey textKey, LoadBlockRef block, Slice kind, uint32_t at, uint32_t size, uint32_t length)
      : key(std::in_place_type<std::string>, textKey.text),
        length(length),
        block_(std::move(block)),
        sliceAt_(at),
        sliceSize_(size),
        sliceKind_(kind) {}

  QuarnKey key;
  std::optional<uint32_t> length;  // bytes in the file, set once encoded or read
  int64_t offset = -1;             // position in the data file, -1 until written

  // The value (null in a deletion frame). A value still in its load block is made on the
  // first call, and the block let go; the value then stays at the same address.
  const QuarnValue& value() const {
    if (block_) takeValueOutOfBlock();
    return value_ ? *value_ : kNoValue;
  }
  // The load block the value still lies in, or null.
  LoadBlock* block() const { return block_.get(); }
  void takeValueOutOfBlock() const;

  // A value still in its load block, to be copied out on any thread: the reference keeps the
  // block alive while it copies.
  struct InBlock {
    LoadBlockRef block;
    Slice kind = Slice::Text;
    uint32_t at = 0;
    uint32_t size = 0;
    QuarnValue copy() const;
  };
  // The value's place in its block, or nothing once it is out of it.
  std::optional<InBlock> inBlock() const;
  // Gives the frame its value as inBlock().copy() made it (moved from only then), if it is
  // still in its block: the reference to the block it let go is given back (the caller chooses
  // where the block is freed), empty when the value was out already.
  LoadBlockRef placeCopiedValue(QuarnValue& value) const;
  // Made in a load's frame slab (FrameSlab). A copy or a move of the frame is not.
  bool inSlab() const { return inSlab_.distance != 0; }

  // Equality ignores the offset.
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.key == b.key && a.value() == b.value() && a.length == b.length && a.deleted == b.deleted;
  }
  std::string toString() const;

 private:
  static const QuarnValue kNoValue;
  struct Deletion {};
  Frame(Deletion, QuarnKey key, std::optional<uint32_t> length)
      : key(std::move(key)), length(length), deleted(true) {}

  // Only the loop reads a frame's value, so the first read may fill it in.
  mutable std::unique_ptr<const QuarnValue> value_;
  mutable LoadBlockRef block_;
  uint32_t sliceAt_ = 0;
  uint32_t sliceSize_ = 0;

 public:
  bool deleted = false;  // beside the slice's kind, where it costs no padding

 private:
  friend class FrameMaker;
  friend class FrameSlab;
  // How far the frame lies past the start of its slab, 0 outside one. It stays with the
  // object: copied or moved, a frame is a heap object of its own.
  struct SlabPlace {
    uint16_t distance = 0;
    SlabPlace() = default;
    SlabPlace(const SlabPlace&) noexcept {}
    SlabPlace& operator=(const SlabPlace&) noexcept { return *this; }
  };

  Slice sliceKind_ = Slice::Text;
  SlabPlace inSlab_;
};

using FramePtr = std::shared_ptr<Frame>;

}  // namespace till
