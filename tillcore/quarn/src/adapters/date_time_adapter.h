#pragma once
// The built-in date-time adapters: id 18 (milliseconds as a double, then a UTC byte) and
// id 16 (milliseconds only, read back as a local DateTimeWithoutTZ).

#include "quarn/src/registry/type_adapter.h"

namespace till {

class DateTimeWithTimezoneAdapter : public TypeAdapter {
 public:
  int typeId() const override { return 18; }
  void write(BinaryWriterImpl& writer, const QuarnValue& value) const override;
  QuarnValue read(BinaryReaderImpl& reader) const override;
};

class DateTimeAdapter : public TypeAdapter {
 public:
  int typeId() const override { return 16; }
  void write(BinaryWriterImpl& writer, const QuarnValue& value) const override;
  QuarnValue read(BinaryReaderImpl& reader) const override;
};

}  // namespace till
