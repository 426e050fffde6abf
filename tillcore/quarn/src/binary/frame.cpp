#include "quarn/src/binary/frame.h"

namespace till {

Frame Frame::deletedFrame(QuarnKey key, std::optional<uint32_t> length) {
  Frame f(std::move(key), QuarnValue(), length);
  f.deleted = true;
  return f;
}

std::string Frame::toString() const {
  std::string len = length ? std::to_string(*length) : "null";
  if (deleted) return "Frame.deleted(key: " + describeKey(key) + ", length: " + len + ")";
  return "Frame(key: " + describeKey(key) + ", value: " + describeValue(value) + ", length: " + len +
         ", offset: " + std::to_string(offset) + ")";
}

}  // namespace till
