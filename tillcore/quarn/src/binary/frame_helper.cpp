#include "quarn/src/binary/frame_helper.h"

#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/box/keystore.h"

namespace till {

int64_t FrameHelper::framesFromBytes(const uint8_t* bytes, std::size_t size, Keystore& keystore,
                                     const TypeRegistryImpl& registry) {
  BinaryReaderImpl reader(bytes, size, registry);
  while (reader.availableBytes() > 0) {
    std::size_t start = reader.usedBytes();
    FramePtr frame = reader.readFrame(start);
    if (!frame) return static_cast<int64_t>(start);
    keystore.insert(std::move(frame), false);
  }
  return -1;
}

}  // namespace till
