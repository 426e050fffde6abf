#pragma once
// Parses a whole data-file image into the key index.

#include <cstddef>
#include <cstdint>

namespace till {

class Keystore;
class TypeRegistryImpl;

class FrameHelper {
 public:
  // Inserts every intact frame (without change events) and gives -1 when the image is intact
  // to its end, else the offset of the first frame that is not intact; nothing after it is
  // read. A frame whose checksum is good but whose content cannot be decoded throws.
  static int64_t framesFromBytes(const uint8_t* bytes, std::size_t size, Keystore& keystore,
                                 const TypeRegistryImpl& registry);
};

}  // namespace till
