#pragma once
// A type adapter writes and reads the payload of one kind of value under its own type id;
// the codec writes and reads the id byte itself.

#include "quarn/src/binary/quarn_value.h"

namespace till {

class BinaryWriterImpl;
class BinaryReaderImpl;

class TypeAdapter {
 public:
  virtual ~TypeAdapter() = default;
  virtual int typeId() const = 0;
  virtual void write(BinaryWriterImpl& writer, const QuarnValue& value) const = 0;
  virtual QuarnValue read(BinaryReaderImpl& reader) const = 0;
};

}  // namespace till
