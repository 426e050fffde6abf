#pragma once
// BinaryReaderImpl: a cursor over a byte image (typically a whole data file) with a movable
// limit. Every read first requires its bytes before the limit, else it fails with
// std::out_of_range "Not enough bytes available.". The image must outlive the reader.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quarn/src/binary/frame.h"
#include "quarn/src/binary/frame_slab.h"
#include "quarn/src/binary/load_block.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class TypeRegistryImpl;

class BinaryReaderImpl {
 public:
  BinaryReaderImpl(const uint8_t* data, std::size_t size, const TypeRegistryImpl& registry);

  std::size_t availableBytes() const { return limit_ - pos_; }
  std::size_t usedBytes() const { return pos_; }
  void skip(std::size_t count);
  // Moves the limit to count bytes past the read position (never beyond the current limit).
  void limitAvailableBytes(std::size_t count);
  void resetLimit() { limit_ = size_; }

  // One typed value: its id byte and payload.
  QuarnValue read();

  // Bare payloads.
  uint8_t readByte();
  uint32_t readUint32();
  const uint8_t* viewBytes(std::size_t count);
  bool readBool();
  int64_t readInt();  // truncated toward zero; saturates beyond 64 bits; NaN and infinity fail
  double readDouble();
  std::string readString(std::optional<std::size_t> byteCount = std::nullopt);
  QuarnValue::Bytes readByteList();
  QuarnValue::IntList readIntList();
  QuarnValue::DoubleList readDoubleList();
  QuarnValue::BoolList readBoolList();
  QuarnValue::StringList readStringList();
  QuarnValue::List readList();
  QuarnMap readMap();
  QuarnListImpl readQuarnList();

  QuarnKey readKey();
  // The frame at the read position, which lies at file offset start; nullptr when the bytes
  // there are not a whole, intact frame (too short, length below 8 or past the end, CRC
  // mismatch). Damage inside an intact frame throws instead.
  FramePtr readFrame(std::size_t start);
  // The same for a frame whose length and checksum the caller has checked (FrameHelper checks
  // a block's frames in one pass, which overlaps their checksums).
  FramePtr readCheckedFrame(std::size_t start);
  // The image is this block: readFrame leaves text and byte-list values in it (checked, not
  // copied) for the frame to make on first use. No other thread may reach the block while
  // the reader makes frames of it.
  void leaveValuesIn(LoadBlockRef block) { block_ = std::move(block); }
  // readFrame makes its value frames through maker (in its slabs), which must outlive the
  // reader; without one, each frame is a heap object of its own.
  void makeFramesWith(FrameMaker& maker) { maker_ = &maker; }

 private:
  void require(std::size_t count) const;
  template <class... Args>
  FramePtr newFrame(Args&&... args) {
    return maker_ ? maker_->make(std::forward<Args>(args)...)
                  : std::make_shared<Frame>(std::forward<Args>(args)...);
  }

  const uint8_t* data_;
  std::size_t size_;
  const TypeRegistryImpl& registry_;
  std::size_t limit_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  LoadBlockRef block_;
  FrameMaker* maker_ = nullptr;
};

// The integer an id-1 double stands for: truncated toward zero, saturated at the 64-bit range.
int64_t doubleToInt(double value);

}  // namespace till
