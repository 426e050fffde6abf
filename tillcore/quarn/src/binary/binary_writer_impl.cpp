/*
 * Encodes values, keys and frames by appending to buffer_. write puts down the id byte and passes
 * the payload to the matching method, or to a registered adapter that writes through this same
 * object. With leaveTextsFrom set, long texts stay where they are and only a Splice marks their
 * place, so lengths and checksums must count buffer_ and splices_ together. writeFrame does that,
 * patching the length in once the body is complete. Nothing is rolled back when a part is refused,
 * so after a throw the buffer may end in a partial frame.
 */
#include "quarn/src/binary/binary_writer_impl.h"

#include <cstring>

#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/nesting_guard.h"
#include "quarn/src/crypto/crc32.h"
#include "quarn/src/object/quarn_list_impl.h"
#include "quarn/src/registry/type_registry_impl.h"
#include "quarn/src/util/quarn_error.h"
#include "quarn/src/util/utf8.h"

namespace till {
namespace {

// Called before a text's length or bytes are appended, so a bad text adds nothing of its own.
void requireUtf8(std::string_view text) {
  if (!utf8::isValid(text)) throw QuarnError("Cannot write text that is not valid UTF-8.");
}

[[noreturn]] void tooDeep() {
  throw QuarnError("Cannot write a value nested deeper than " + std::to_string(format::kMaxNesting) +
                   " levels.");
}

}  // namespace

BinaryWriterImpl::BinaryWriterImpl(const TypeRegistryImpl& registry) : registry_(registry) {
  buffer_.reserve(4096);
}

void BinaryWriterImpl::writeRaw(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  buffer_.insert(buffer_.end(), p, p + count);
}

void BinaryWriterImpl::writeByte(uint8_t byte) { buffer_.push_back(byte); }

void BinaryWriterImpl::writeUint32(uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  writeRaw(b, 4);
}

void BinaryWriterImpl::writeCount(std::size_t count, const char* what) {
  // Refuses the count, since the cast below would silently cut it to 32 bits: 4294967296 elements
  // would be written as 0.
  if (count > format::kMaxCount) {
    throw QuarnError(std::string("Cannot write ") + what + " of " + std::to_string(count) +
                     " elements: at most 4294967295 fit.");
  }
  writeUint32(static_cast<uint32_t>(count));
}

void BinaryWriterImpl::writeBool(bool value) { writeByte(value ? 1 : 0); }

// Whole numbers beyond 2^53 may be rounded: 9007199254740993 is stored as 9007199254740992.
void BinaryWriterImpl::writeInt(int64_t value) { writeDouble(static_cast<double>(value)); }

void BinaryWriterImpl::writeDouble(double value) {
  static_assert(sizeof(double) == 8);
  writeRaw(&value, 8);  // little-endian host (x86-64)
}

void BinaryWriterImpl::writeString(std::string_view text, bool writeByteCount) {
  requireUtf8(text);
  if (writeByteCount) writeCount(text.size(), "a text");
  // The length is already in buffer_, so the text belongs exactly at the buffer's present end.
  // Splices are therefore recorded in ascending order of at, which the checksum loop in writeFrame
  // relies on. A leaveFrom_ of 0 turns this off.
  if (leaveFrom_ != 0 && text.size() >= leaveFrom_) {
    splices_.push_back(Splice{buffer_.size(), reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    splicedBytes_ += text.size();
    return;
  }
  writeRaw(text.data(), text.size());
}

void BinaryWriterImpl::writeByteList(const QuarnValue::Bytes& bytes) {
  writeCount(bytes.size(), "a byte list");
  writeRaw(bytes.data(), bytes.size());
}

void BinaryWriterImpl::writeIntList(const QuarnValue::IntList& list) {
  writeCount(list.size(), "a list");
  // Makes room for the whole list at once, as the elements are appended one by one.
  buffer_.reserve(buffer_.size() + 8 * list.size());
  for (int64_t v : list) writeInt(v);
}

void BinaryWriterImpl::writeDoubleList(const QuarnValue::DoubleList& list) {
  writeCount(list.size(), "a list");
  writeRaw(list.data(), 8 * list.size());
}

void BinaryWriterImpl::writeBoolList(const QuarnValue::BoolList& list) {
  writeCount(list.size(), "a list");
  buffer_.reserve(buffer_.size() + list.size());
  for (bool v : list) writeBool(v);
}

void BinaryWriterImpl::writeStringList(const QuarnValue::StringList& list) {
  writeCount(list.size(), "a list");
  for (const auto& s : list) writeString(s);
}

void BinaryWriterImpl::writeList(const QuarnValue::List& list) {
  // Lists and maps share depth_, so a map inside a list counts as two levels. The guard comes
  // before the count, so a value that is too deep is refused before more of it is written.
  NestingGuard scope(depth_, tooDeep);
  writeCount(list.size(), "a list");
  for (const auto& v : list) write(v);
}

void BinaryWriterImpl::writeMap(const QuarnMap& map) {
  NestingGuard scope(depth_, tooDeep);
  writeCount(map.size(), "a map");
  for (const auto& [k, v] : map.entries()) {
    // Map keys are written as full typed values with an id byte, unlike box keys, which go through
    // writeKey. The reader expects key and value in this order.
    write(k);
    write(v);
  }
}

void BinaryWriterImpl::writeQuarnList(const QuarnListImpl& list) {
  std::string name;
  // The reader takes the name's length from one byte and its characters as Latin-1, so the size is
  // measured after conversion, when one character is one byte.
  if (!utf8::toLatin1(list.boxName, name) || name.size() > format::kMaxShortCount) {
    throw QuarnError(
        "Cannot write an object list whose box name is longer than 255 characters or holds a "
        "character above U+00FF.");
  }
  // Writing resolves the list: the count is that of the objects the box still holds.
  std::vector<QuarnKey> keys = resolvedQuarnListKeys(list);
  writeCount(keys.size(), "an object list");
  writeByte(static_cast<uint8_t>(name.size()));
  writeRaw(name.data(), name.size());
  // The keys obey the same range and length rules as frame keys, so one bad key refuses the whole
  // list.
  for (const auto& k : keys) writeKey(k);
}

void BinaryWriterImpl::write(const QuarnValue& value) {
  using K = QuarnValue::Kind;
  const auto& s = value.storage();
  switch (value.kind()) {
    case K::Null:
      writeByte(format::kNull);
      return;
    case K::Int:
      writeByte(format::kInt);
      writeInt(std::get<int64_t>(s));
      return;
    case K::Double:
      writeByte(format::kDouble);
      writeDouble(std::get<double>(s));
      return;
    case K::Bool:
      writeByte(format::kBool);
      writeBool(std::get<bool>(s));
      return;
    case K::String:
      writeByte(format::kString);
      writeString(std::get<std::string>(s));
      return;
    case K::ObjectList:
      writeByte(format::kQuarnList);
      writeQuarnList(std::get<QuarnListImpl>(s));
      return;
    case K::Bytes:
      writeByte(format::kByteList);
      writeByteList(std::get<QuarnValue::Bytes>(s));
      return;
    case K::IntList:
      writeByte(format::kIntList);
      writeIntList(std::get<QuarnValue::IntList>(s));
      return;
    case K::DoubleList:
      writeByte(format::kDoubleList);
      writeDoubleList(std::get<QuarnValue::DoubleList>(s));
      return;
    case K::BoolList:
      writeByte(format::kBoolList);
      writeBoolList(std::get<QuarnValue::BoolList>(s));
      return;
    case K::StringList:
      writeByte(format::kStringList);
      writeStringList(std::get<QuarnValue::StringList>(s));
      return;
    case K::List:
      writeByte(format::kList);
      writeList(std::get<QuarnValue::List>(s));
      return;
    case K::Map:
      writeByte(format::kMap);
      writeMap(std::get<QuarnMap>(s));
      return;
    // These kinds have no id of their own in this switch and are written only if an adapter takes
    // them.
    case K::DateTime:
    case K::DateTimeWithoutTZ:
    case K::BigInt:
      break;
  }
  // The lookup comes before the id byte, so a type without an adapter leaves no stray id behind.
  const ResolvedAdapter* resolved = registry_.findAdapterForValue(value);
  if (!resolved) {
    throw QuarnError(std::string("Cannot write, unknown type: ") + kindName(value.kind()) +
                     ". Did you forget to register an adapter?");
  }
  writeByte(static_cast<uint8_t>(resolved->typeId));
  resolved->adapter->write(*this, value);
}

void BinaryWriterImpl::writeKey(const QuarnKey& key) {
  if (const auto* i = std::get_if<int64_t>(&key)) {
    // Checked before the kind byte is written, since the cast below would wrap: -1 would be stored
    // as 4294967295. Key 5 becomes the kind byte and then 05 00 00 00.
    if (*i < 0 || *i > format::kMaxIntKey) {
      throw QuarnError("Integer keys need to be in the range 0 to 4294967295 (got " + std::to_string(*i) +
                       ").");
    }
    writeByte(format::kIntKey);
    writeUint32(static_cast<uint32_t>(*i));
    return;
  }
  const auto& text = std::get<std::string>(key);
  // The limit is in bytes, not characters, because the length is written as one byte: 128 two-byte
  // characters are already too many.
  if (text.size() > format::kMaxTextKeyBytes) {
    throw QuarnError("String keys can be at most 255 UTF-8 bytes long (got " + std::to_string(text.size()) +
                     ").");
  }
  if (!utf8::isValid(text)) throw QuarnError("String keys need to be valid UTF-8.");
  writeByte(format::kTextKey);
  writeByte(static_cast<uint8_t>(text.size()));
  writeRaw(text.data(), text.size());
}

uint32_t BinaryWriterImpl::writeFrame(const Frame& frame) {
  std::size_t start = buffer_.size();
  // One buffer can hold several frames, so the splice count and spliced bytes so far are noted to
  // tell this frame's texts from those of earlier ones.
  const std::size_t firstSplice = splices_.size();
  const std::size_t splicedBefore = splicedBytes_;
  writeUint32(0);  // the length, patched below
  writeKey(frame.key);
  if (!frame.deleted) write(frame.value());
  // The length covers itself, the spliced texts and the checksum still to come. An integer key
  // with a spliced text of 1000 bytes puts 14 bytes in the buffer (4 length, 5 key, 1 id, 4 text
  // length), so the total is 14 + 1000 + 4 = 1018.
  std::size_t total = buffer_.size() - start + (splicedBytes_ - splicedBefore) + format::kCrcBytes;
  if (total > format::kMaxCount) throw QuarnError("Cannot write a frame of more than 4294967295 bytes.");
  uint32_t length = static_cast<uint32_t>(total);
  // Patched by index, since the buffer may have moved while the value was appended. It must happen
  // before the checksum, which covers the length field too.
  for (int b = 0; b < 4; ++b) buffer_[start + b] = static_cast<uint8_t>(length >> (8 * b));
  // The checksum runs over the frame's bytes in file order, spliced texts in their places.
  uint32_t crc = 0;
  std::size_t from = start;
  for (std::size_t i = firstSplice; i < splices_.size(); ++i) {
    crc = Crc32::extend(crc, buffer_.data() + from, splices_[i].at - from);
    crc = Crc32::extend(crc, splices_[i].data, splices_[i].size);
    // The next run starts at the splice's own position, not past its size, because the text takes
    // no room in buffer_.
    from = splices_[i].at;
  }
  crc = Crc32::extend(crc, buffer_.data() + from, buffer_.size() - from);
  // Kept so that a caller can collect the frames' checksums without computing them again; the next
  // writeFrame overwrites it.
  lastFrameCrc_ = crc;
  writeUint32(crc);
  return length;
}

}  // namespace till
