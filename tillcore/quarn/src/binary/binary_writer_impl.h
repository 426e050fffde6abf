#pragma once
// BinaryWriterImpl: encodes typed values, keys and whole frames into one growing buffer.
// One writer serves one write batch; the storage writes its bytes in a single write.
//
// Everything the format cannot carry is refused here with a QuarnError (an integer key
// outside 0..2^32-1, a text key over 255 bytes, text that is not UTF-8, a count over 2^32-1,
// a big integer over 255 characters, an object-list box name the one-byte field cannot hold,
// nesting beyond format::kMaxNesting), so the write path can encode first and touch the key
// index only when every frame of the batch is good.

#include <cstdint>
#include <string_view>
#include <vector>

#include "quarn/src/binary/frame.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class TypeRegistryImpl;

class BinaryWriterImpl {
 public:
  explicit BinaryWriterImpl(const TypeRegistryImpl& registry);
  BinaryWriterImpl(const BinaryWriterImpl&) = delete;
  BinaryWriterImpl& operator=(const BinaryWriterImpl&) = delete;

  // A value: type id byte, then its payload.
  void write(const QuarnValue& value);

  // Bare payloads (no id byte).
  void writeByte(uint8_t byte);
  void writeUint32(uint32_t value);
  void writeBool(bool value);
  void writeInt(int64_t value);  // as the nearest double
  void writeDouble(double value);
  void writeString(std::string_view text, bool writeByteCount = true);
  void writeByteList(const QuarnValue::Bytes& bytes);
  void writeIntList(const QuarnValue::IntList& list);
  void writeDoubleList(const QuarnValue::DoubleList& list);
  void writeBoolList(const QuarnValue::BoolList& list);
  void writeStringList(const QuarnValue::StringList& list);
  void writeList(const QuarnValue::List& list);
  void writeMap(const QuarnMap& map);
  void writeQuarnList(const QuarnListImpl& list);
  void writeRaw(const void* bytes, std::size_t count);

  void writeKey(const QuarnKey& key);
  // Appends one whole frame (length, key, value unless deleted, CRC); returns its length.
  uint32_t writeFrame(const Frame& frame);

  const std::vector<uint8_t>& toBytes() const { return buffer_; }
  std::vector<uint8_t> takeBytes() { return std::move(buffer_); }

  // A text of at least `bytes` bytes is then not copied into the bytes: it is left where it is
  // and spliced in at its place when they are written (a catalogue of a few hundred megabytes
  // is not held twice). The texts must outlive the write.
  void leaveTextsFrom(std::size_t bytes) { leaveFrom_ = bytes; }
  // Such a text: its bytes go before toBytes()[at].
  struct Splice {
    std::size_t at;
    const uint8_t* data;
    std::size_t size;
  };
  std::vector<Splice> takeSplices() { return std::move(splices_); }
  // The bytes written with the spliced texts counted.
  std::size_t writtenBytes() const { return buffer_.size() + splicedBytes_; }
  // The checksum the last writeFrame wrote.
  uint32_t lastFrameCrc() const { return lastFrameCrc_; }

 private:
  void writeCount(std::size_t count, const char* what);

  const TypeRegistryImpl& registry_;
  std::vector<uint8_t> buffer_;
  std::size_t leaveFrom_ = 0;  // 0: every text is copied
  std::vector<Splice> splices_;
  std::size_t splicedBytes_ = 0;
  uint32_t lastFrameCrc_ = 0;
  int depth_ = 0;
};

}  // namespace till
