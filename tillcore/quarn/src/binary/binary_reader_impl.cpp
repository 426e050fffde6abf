/*
 * Decodes values, keys and whole frames from a byte image by moving pos_ towards limit_. The reads
 * pass through require, directly or by way of viewBytes and readByte, which keeps pos_ at or below
 * limit_. read picks a decoder by the id byte and recurses through lists and maps, while adapters
 * for other ids read on from the same cursor. readFrame checks length and checksum before it hands
 * over to readCheckedFrame, which narrows the limit to one frame's body and widens it again at the
 * end.
 */
#include "quarn/src/binary/binary_reader_impl.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/nesting_guard.h"
#include "quarn/src/crypto/crc32.h"
#include "quarn/src/registry/type_registry_impl.h"
#include "quarn/src/util/quarn_error.h"
#include "quarn/src/util/utf8.h"

namespace till {
namespace {

// Throws the same exception type as a read past the limit, whereas the writer refuses such nesting
// with a QuarnError.
[[noreturn]] void tooDeep() {
  throw std::out_of_range("Value nested deeper than " + std::to_string(format::kMaxNesting) + " levels.");
}

}  // namespace

int64_t doubleToInt(double value) {
  if (std::isnan(value) || std::isinf(value)) {
    throw std::domain_error("Unsupported operation: Infinity or NaN toInt");
  }
  // 2^63 is the first double above the range; -2^63 itself is representable.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  // The range checks above keep this cast defined: converting a double outside the 64-bit range is
  // undefined in C++. A stored 1e300 has already become the maximum, and -2.7 gives -2 here.
  return static_cast<int64_t>(value);
}

BinaryReaderImpl::BinaryReaderImpl(const uint8_t* data, std::size_t size, const TypeRegistryImpl& registry)
    : data_(data), size_(size), registry_(registry), limit_(size) {}

void BinaryReaderImpl::require(std::size_t count) const {
  // Comparing with the difference avoids pos_ + count, which could wrap for a huge count. It
  // relies on pos_ never being past limit_.
  if (count > limit_ - pos_) throwNotEnoughBytes();
}

void BinaryReaderImpl::skip(std::size_t count) {
  require(count);
  pos_ += count;
}

void BinaryReaderImpl::limitAvailableBytes(std::size_t count) {
  require(count);
  limit_ = pos_ + count;
}

uint8_t BinaryReaderImpl::readByte() {
  require(1);
  return data_[pos_++];
}

uint32_t BinaryReaderImpl::readUint32() {
  require(4);
  const uint8_t* p = data_ + pos_;
  pos_ += 4;
  // Put together byte by byte, so neither alignment nor host byte order matters: 01 02 00 00 reads
  // as 513.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns a pointer into the image, not a copy, so it is valid only as long as the image is.
const uint8_t* BinaryReaderImpl::viewBytes(std::size_t count) {
  require(count);
  const uint8_t* p = data_ + pos_;
  pos_ += count;
  return p;
}

bool BinaryReaderImpl::readBool() { return readByte() != 0; }

double BinaryReaderImpl::readDouble() {
  double v;
  // The eight bytes may lie at any address, so they are copied out instead of read through a
  // double pointer.
  std::memcpy(&v, viewBytes(8), 8);
  return v;
}

int64_t BinaryReaderImpl::readInt() { return doubleToInt(readDouble()); }

std::string BinaryReaderImpl::readString(std::optional<std::size_t> byteCount) {
  // Without a byteCount the text carries its own four-byte length. readKey passes one because a
  // key's length is a single byte it has already read.
  std::size_t n = byteCount ? *byteCount : readUint32();
  const char* p = reinterpret_cast<const char*>(viewBytes(n));
  std::string_view text(p, n);
  utf8::requireValid(text);
  return std::string(text);
}

QuarnValue::Bytes BinaryReaderImpl::readByteList() {
  std::size_t n = readUint32();
  const uint8_t* p = viewBytes(n);
  return QuarnValue::Bytes(p, p + n);
}

QuarnValue::IntList BinaryReaderImpl::readIntList() {
  std::size_t n = readUint32();
  // The count is checked against the bytes left before the list is allocated. A damaged count of
  // 4294967295 would otherwise ask for 32 GiB before the first element failed to read.
  if (n > availableBytes() / 8) throwNotEnoughBytes();
  QuarnValue::IntList list(n);
  for (auto& v : list) v = readInt();
  return list;
}

QuarnValue::DoubleList BinaryReaderImpl::readDoubleList() {
  std::size_t n = readUint32();
  if (n > availableBytes() / 8) throwNotEnoughBytes();
  QuarnValue::DoubleList list(n);
  const uint8_t* p = viewBytes(8 * n);
  // An empty list has no storage: memcpy must not see its null pointer.
  if (n != 0) std::memcpy(list.data(), p, 8 * n);
  return list;
}

QuarnValue::BoolList BinaryReaderImpl::readBoolList() {
  std::size_t n = readUint32();
  const uint8_t* p = viewBytes(n);
  QuarnValue::BoolList list(n);
  for (std::size_t i = 0; i < n; ++i) list[i] = p[i] != 0;
  return list;
}

QuarnValue::StringList BinaryReaderImpl::readStringList() {
  std::size_t n = readUint32();
  QuarnValue::StringList list;
  // A text takes at least its four length bytes, so this caps the reservation by what the image
  // could hold. A count that is too high then fails in readString when the bytes run out.
  list.reserve(std::min(n, availableBytes() / 4));
  for (std::size_t i = 0; i < n; ++i) list.push_back(readString());
  return list;
}

QuarnValue::List BinaryReaderImpl::readList() {
  NestingGuard scope(depth_, tooDeep);
  std::size_t n = readUint32();
  QuarnValue::List list;
  list.reserve(std::min(n, availableBytes()));  // each element is at least its id byte
  for (std::size_t i = 0; i < n; ++i) list.push_back(read());
  return list;
}

QuarnMap BinaryReaderImpl::readMap() {
  NestingGuard scope(depth_, tooDeep);
  std::size_t n = readUint32();
  QuarnMap map;
  auto& entries = map.rawEntries();
  entries.reserve(std::min(n, availableBytes() / 2));
  for (std::size_t i = 0; i < n; ++i) {
    // Key and value are read in separate statements because the order in which function arguments
    // are evaluated is unspecified, and the key comes first in the image.
    QuarnValue key = read();
    QuarnValue value = read();
    entries.emplace_back(std::move(key), std::move(value));
  }
  // Entries were appended without looking for equal keys, so repeats are removed once, after the
  // last one is in.
  map.removeDuplicateKeys();
  return map;
}

QuarnListImpl BinaryReaderImpl::readQuarnList() {
  std::size_t n = readUint32();
  std::size_t nameLength = readByte();
  const char* name = reinterpret_cast<const char*>(viewBytes(nameLength));
  QuarnListImpl list;
  list.boxName = utf8::fromLatin1(std::string_view(name, nameLength));
  // Five bytes is the size of an integer key. A short text key can be smaller, so this is only a
  // first reservation and the list may still grow.
  list.keys.reserve(std::min(n, availableBytes() / 5));
  for (std::size_t i = 0; i < n; ++i) list.keys.push_back(readKey());
  return list;
}

QuarnValue BinaryReaderImpl::read() {
  uint8_t id = readByte();
  switch (id) {
    case format::kNull:
      return QuarnValue();
    case format::kInt:
      return QuarnValue(readInt());
    case format::kDouble:
      return QuarnValue(readDouble());
    case format::kBool:
      return QuarnValue(readBool());
    case format::kString:
      return QuarnValue(readString());
    case format::kByteList:
      return QuarnValue(readByteList());
    case format::kIntList:
      return QuarnValue(readIntList());
    case format::kDoubleList:
      return QuarnValue(readDoubleList());
    case format::kBoolList:
      return QuarnValue(readBoolList());
    case format::kStringList:
      return QuarnValue(readStringList());
    case format::kList:
      return QuarnValue(readList());
    case format::kMap:
      return QuarnValue(readMap());
    case format::kQuarnList:
      return QuarnValue(readQuarnList());
    default:
      break;
  }
  // Only ids that no case above claims reach the registry, so an adapter under a built-in id would
  // not be asked.
  const ResolvedAdapter* resolved = registry_.findAdapterForTypeId(id);
  if (!resolved) {
    throw QuarnError("Cannot read, unknown typeId: " + std::to_string(id) +
                     ". Did you forget to register an adapter?");
  }
  return resolved->adapter->read(*this);
}

QuarnKey BinaryReaderImpl::readKey() {
  uint8_t kind = readByte();
  if (kind == format::kIntKey) return QuarnKey(int64_t{readUint32()});
  if (kind == format::kTextKey) {
    std::size_t n = readByte();
    return QuarnKey(readString(n));
  }
  throw QuarnError("Unsupported key type. Frame might be corrupted.");
}

FramePtr BinaryReaderImpl::readFrame(std::size_t start) {
  if (availableBytes() < format::kLengthBytes) return nullptr;
  const uint32_t length = format::u32At(data_ + pos_);
  // The minimum must hold before the checksum is computed, since length - kCrcBytes would wrap for
  // a length below 4. The length counts its own field and the checksum. On a nullptr return the
  // read position has not moved.
  if (length < format::kMinFrameLength || availableBytes() < length) return nullptr;
  // Little-endian host.
  if (Crc32::compute(data_, pos_, length - format::kCrcBytes) != format::u32At(data_ + pos_ + length - 4))
    return nullptr;
  return readCheckedFrame(start);
}

FramePtr BinaryReaderImpl::readCheckedFrame(std::size_t start) {
  const uint32_t length = format::u32At(data_ + pos_);
  pos_ += format::kLengthBytes;
  // Nothing in the key or value can read into the checksum or the next frame. For a length of 20
  // the limit leaves 12 bytes; an integer key takes 5 of them and leaves 7 for the value.
  limitAvailableBytes(length - format::kLengthBytes - format::kCrcBytes);
  // The key stays in the image until the frame is made around it: a text key is copied once,
  // into the frame.
  const uint8_t kind = readByte();
  int64_t number = 0;
  std::string_view text;
  if (kind == format::kIntKey) {
    number = readUint32();
  } else if (kind == format::kTextKey) {
    std::size_t n = readByte();
    text = std::string_view(reinterpret_cast<const char*>(viewBytes(n)), n);
    utf8::requireValid(text);
  } else {
    throw QuarnError("Unsupported key type. Frame might be corrupted.");
  }
  auto key = [&] { return kind == format::kIntKey ? QuarnKey(number) : QuarnKey(std::string(text)); };
  FramePtr frame;
  // A frame that ends right after its key is a deletion. Even a null value would have left its id
  // byte here.
  if (availableBytes() == 0) {
    frame = std::make_shared<Frame>(Frame::deletedFrame(key(), length));
  } else if (const uint8_t id = data_[pos_]; block_ && (id == format::kString || id == format::kByteList)) {
    // A text or byte list stays in the block, checked now as a copy would be: a bad text
    // fails the open, not a later read.
    ++pos_;
    const std::size_t n = readUint32();
    const uint8_t* p = viewBytes(n);
    if (id == format::kString) utf8::requireValid(std::string_view(reinterpret_cast<const char*>(p), n));
    block_->placeValue();
    const auto slice = id == format::kString ? Frame::Slice::Text : Frame::Slice::Bytes;
    // The position is counted from the start of the image, which works because the image is the
    // block itself.
    const auto at = static_cast<uint32_t>(p - data_);
    LoadBlockRef ref = LoadBlockRef::whileUnshared(block_.get());
    frame = kind == format::kIntKey
                ? newFrame(QuarnKey(number), std::move(ref), slice, at, static_cast<uint32_t>(n), length)
                : newFrame(Frame::TextKey{text}, std::move(ref), slice, at, static_cast<uint32_t>(n), length);
  } else {
    // The order in which these arguments are evaluated does not matter: key() uses only locals
    // already read, and read() alone moves the cursor.
    frame = newFrame(key(), read(), length);
  }
  // Bytes between the value and the checksum are skipped unread.
  pos_ = limit_ + format::kCrcBytes;
  // Must follow the line above, which still needs the frame's own limit. The limit goes back to
  // the end of the image, not to one a caller had set before.
  resetLimit();
  frame->offset = static_cast<int64_t>(start);
  return frame;
}

}  // namespace till
