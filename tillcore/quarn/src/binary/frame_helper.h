#pragma once
// Parses box-file bytes into the key index: a whole image in memory, or a data file read in
// large blocks (so a box never needs a second copy of its file in memory).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace till {

class FileOps;
class Keystore;
class TypeRegistryImpl;

// Where a load found the first frame that is not intact.
struct DamagedTail {
  uint64_t offset = 0;
  // Only a last frame cut short (too few bytes left, or a length past the end): what a write
  // stopped half-way leaves. Anything else (a bad checksum, a length below 8) means bytes
  // were damaged in place, and whole frames may follow.
  bool tornLastFrame = false;
};

class FrameHelper {
 public:
  // Inserts every intact frame (without change events) and gives -1 when the image is intact
  // to its end, else the offset of the first frame that is not intact; nothing after it is
  // read. A frame whose checksum is good but whose content cannot be decoded throws.
  static int64_t framesFromBytes(const uint8_t* bytes, std::size_t size, Keystore& keystore,
                                 const TypeRegistryImpl& registry);

  // The same over the first size bytes of a file, read in blocks; nothing when intact.
  static std::optional<DamagedTail> framesFromFile(FileOps& ops, int fd, uint64_t size, Keystore& keystore,
                                                   const TypeRegistryImpl& registry);
};

}  // namespace till
