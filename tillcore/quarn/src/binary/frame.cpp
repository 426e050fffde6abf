/*
 * Gives frames their copies and moves a value out of its load block. While block_ is set, the
 * slice fields locate the value's bytes; afterwards value_ holds it. The first value() call and
 * InBlock::copy() both build it through copyOfSlice.
 */
#include "quarn/src/binary/frame.h"

namespace till {

const QuarnValue Frame::kNoValue;

// inSlab_ is left out, so a copy of a slab frame counts as outside any slab.
Frame::Frame(const Frame& other)
    : key(other.key),
      length(other.length),
      offset(other.offset),
      value_(other.value_ ? std::make_unique<const QuarnValue>(*other.value_) : nullptr),
      block_(other.block_),
      sliceAt_(other.sliceAt_),
      sliceSize_(other.sliceSize_),
      deleted(other.deleted),
      sliceKind_(other.sliceKind_) {}

Frame& Frame::operator=(const Frame& other) {
  // The copy is finished before anything here changes, so a failed allocation leaves this frame
  // intact.
  if (this != &other) *this = Frame(other);
  return *this;
}

Frame Frame::deletedFrame(QuarnKey key, std::optional<uint32_t> length) {
  return Frame(Deletion{}, std::move(key), length);
}

namespace {

QuarnValue copyOfSlice(const LoadBlock& block, Frame::Slice kind, uint32_t at, uint32_t size) {
  const uint8_t* p = block.data() + at;
  if (kind == Frame::Slice::Text) return QuarnValue(std::string(reinterpret_cast<const char*>(p), size));
  return QuarnValue(QuarnValue::Bytes(p, p + size));
}

}  // namespace

void Frame::takeValueOutOfBlock() const {
  if (!block_) return;
  // Made before the block is let go: the bytes are read from it, and if this throws the value is
  // still there.
  value_ = std::make_unique<const QuarnValue>(copyOfSlice(*block_.get(), sliceKind_, sliceAt_, sliceSize_));
  block_.reset();
}

QuarnValue Frame::InBlock::copy() const { return copyOfSlice(*block.get(), kind, at, size); }

std::optional<Frame::InBlock> Frame::inBlock() const {
  if (!block_) return std::nullopt;
  return InBlock{block_, sliceKind_, sliceAt_, sliceSize_};
}

LoadBlockRef Frame::placeCopiedValue(QuarnValue& value) const {
  // If value() came first, value_ keeps its address and the caller's copy is not moved from.
  if (!block_) return {};
  value_ = std::make_unique<const QuarnValue>(std::move(value));
  return std::move(block_);
}

std::string Frame::toString() const {
  std::string len = length ? std::to_string(*length) : "null";
  if (deleted) return "Frame.deleted(key: " + describeKey(key) + ", length: " + len + ")";
  return "Frame(key: " + describeKey(key) + ", value: " + describeValue(value()) + ", length: " + len +
         ", offset: " + std::to_string(offset) + ")";
}

}  // namespace till
