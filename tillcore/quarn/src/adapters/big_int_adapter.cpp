/*
 * Stores a big integer as its decimal text behind a one-byte length; the value passed to write
 * must hold a QuarnBigInt.
 */
#include "quarn/src/adapters/big_int_adapter.h"

#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/util/quarn_error.h"

namespace till {

void BigIntAdapter::write(BinaryWriterImpl& writer, const QuarnValue& value) const {
  const std::string& text = value.getIf<QuarnBigInt>()->decimal();
  // The length must fit its single byte. Testing it first means that a refused value leaves
  // nothing half written.
  if (text.size() > format::kMaxShortCount) {
    throw QuarnError("Cannot write a BigInt of more than 255 characters.");
  }
  writer.writeByte(static_cast<uint8_t>(text.size()));
  writer.writeRaw(text.data(), text.size());
}

QuarnValue BigIntAdapter::read(BinaryReaderImpl& reader) const {
  std::size_t n = reader.readByte();
  const char* p = reinterpret_cast<const char*>(reader.viewBytes(n));
  return QuarnValue(QuarnBigInt(std::string_view(p, n)));
}

}  // namespace till
