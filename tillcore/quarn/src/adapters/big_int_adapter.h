#pragma once
// The built-in big-integer adapter, id 17: one count byte, then the decimal text.

#include "quarn/src/registry/type_adapter.h"

namespace till {

class BigIntAdapter : public TypeAdapter {
 public:
  int typeId() const override { return 17; }
  void write(BinaryWriterImpl& writer, const QuarnValue& value) const override;
  QuarnValue read(BinaryReaderImpl& reader) const override;
};

}  // namespace till
