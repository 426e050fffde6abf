#include "quarn/src/binary/frame_helper.h"

#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/box/keystore.h"

namespace till {

int64_t FrameHelper::framesFromBytes(const uint8_t* bytes, std::size_t size, Keystore& keystore,
                                     const TypeRegistryImpl& registry) {
  // Count the frames first (a walk over their length fields) so the index is sized once.
  std::size_t frames = 0;
  for (std::size_t at = 0; at + 4 <= size; ++frames) {
    uint32_t length = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                      uint32_t(bytes[at + 3]) << 24;
    if (length < 8) break;
    at += length;
  }
  keystore.reserve(keystore.length() + frames);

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
