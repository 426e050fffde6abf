#include "quarn/src/binary/frame.h"

namespace till {

const QuarnValue Frame::kNoValue;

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
  if (this != &other) *this = Frame(other);
  return *this;
}

Frame Frame::deletedFrame(QuarnKey key, std::optional<uint32_t> length) {
  return Frame(Deletion{}, std::move(key), length);
}

void Frame::takeValueOutOfBlock() const {
  if (!block_) return;
  const uint8_t* p = block_->data() + sliceAt_;
  if (sliceKind_ == Slice::Text) {
    value_ = std::make_unique<const QuarnValue>(std::string(reinterpret_cast<const char*>(p), sliceSize_));
  } else {
    value_ = std::make_unique<const QuarnValue>(QuarnValue::Bytes(p, p + sliceSize_));
  }
  block_.reset();
}

std::string Frame::toString() const {
  std::string len = length ? std::to_string(*length) : "null";
  if (deleted) return "Frame.deleted(key: " + describeKey(key) + ", length: " + len + ")";
  return "Frame(key: " + describeKey(key) + ", value: " + describeValue(value()) + ", length: " + len +
         ", offset: " + std::to_string(offset) + ")";
}

}  // namespace till
