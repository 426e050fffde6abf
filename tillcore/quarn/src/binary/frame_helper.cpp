#include "quarn/src/binary/frame_helper.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/quarn_key.h"
#include "quarn/src/box/keystore.h"
#include "quarn/src/io/file_ops.h"

namespace till {
namespace {

// Big enough that a read costs little per frame, small enough to stay in the cache while
// its frames are checked and decoded.
constexpr std::size_t kLoadBlockBytes = 1 << 18;

uint32_t lengthAt(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Scan {
  std::size_t consumed = 0;           // bytes of whole frames read
  std::optional<DamagedTail> damage;  // set when the next frame is not intact
  std::size_t frames = 0;
};

// Reads the intact frames of bytes[0, size), which lie at file offset base and are followed
// by fileLeft - size more bytes of the file, into out. Stops at the first frame that is not
// intact, or at one whose rest is still in the file (consumed then points at it, damage
// stays empty).
Scan scanFrames(const uint8_t* bytes, std::size_t size, uint64_t base, uint64_t fileLeft,
                std::vector<FrameIndex::Loaded>& out, const TypeRegistryImpl& registry) {
  Scan s;
  BinaryReaderImpl reader(bytes, size, registry);
  while (s.consumed < size) {
    uint64_t left = fileLeft - s.consumed;
    std::size_t here = size - s.consumed;
    if (left < format::kLengthBytes) {
      s.damage = DamagedTail{base + s.consumed, true};
      break;
    }
    if (here < format::kLengthBytes) break;  // the rest of the length field is still in the file
    uint32_t length = lengthAt(bytes + s.consumed);
    if (length < format::kMinFrameLength) {
      s.damage = DamagedTail{base + s.consumed, false};
      break;
    }
    if (length > left) {
      s.damage = DamagedTail{base + s.consumed, true};
      break;
    }
    if (length > here) break;
    FramePtr frame = reader.readFrame(s.consumed);
    if (!frame) {  // the checksum does not match
      s.damage = DamagedTail{base + s.consumed, false};
      break;
    }
    frame->offset = static_cast<int64_t>(base + s.consumed);
    // Hashed now, while the key is in the cache; the index takes a block's frames in one go.
    std::size_t hash = QuarnKeyHash{}(frame->key);
    bool deleted = frame->deleted;
    out.push_back({std::move(frame), hash, deleted});
    s.consumed += length;
    ++s.frames;
  }
  return s;
}

// The same; a frame that cannot be decoded throws, and the frames before it are in the index
// first, as they are when the scan stops at damage.
Scan scan(const uint8_t* bytes, std::size_t size, uint64_t base, uint64_t fileLeft,
          std::vector<FrameIndex::Loaded>& out, Keystore& keystore, const TypeRegistryImpl& registry) {
  try {
    return scanFrames(bytes, size, base, fileLeft, out, registry);
  } catch (...) {
    keystore.insertLoaded(out);
    throw;
  }
}

}  // namespace

int64_t FrameHelper::framesFromBytes(const uint8_t* bytes, std::size_t size, Keystore& keystore,
                                     const TypeRegistryImpl& registry) {
  std::vector<FrameIndex::Loaded> frames;
  Scan s = scan(bytes, size, 0, size, frames, keystore, registry);
  keystore.insertLoaded(frames);
  return s.damage ? static_cast<int64_t>(s.damage->offset) : -1;
}

std::optional<DamagedTail> FrameHelper::framesFromFile(FileOps& ops, int fd, uint64_t size,
                                                       Keystore& keystore, const TypeRegistryImpl& registry) {
  // Not zero-filled: every byte the parser looks at was read first.
  std::size_t capacity = static_cast<std::size_t>(std::min<uint64_t>(size, kLoadBlockBytes));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[std::max<std::size_t>(capacity, 1)]);
  uint64_t base = 0;       // file offset of buffer[0]
  std::size_t filled = 0;  // bytes of the file in the buffer
  bool sized = false;
  std::vector<FrameIndex::Loaded> frames;
  while (base + filled < size || filled > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(capacity - filled, size - base - filled));
    if (want > 0) {
      std::size_t got = ops.pread(fd, buffer.get() + filled, want, base + filled);
      if (got != want) throw std::system_error(EIO, std::generic_category(), "Short read of the box file");
      filled += got;
    }
    Scan s = scan(buffer.get(), filled, base, size - base, frames, keystore, registry);
    if (!sized && s.frames > 0) {
      // The first block tells how dense the frames are: size the index once for the file.
      sized = true;
      keystore.reserve(keystore.length() +
                       static_cast<std::size_t>(static_cast<double>(size) / static_cast<double>(s.consumed) *
                                                static_cast<double>(s.frames) * 1.1) +
                       16);
    }
    // One block's frames at a time: the list stays small and in the cache.
    keystore.insertLoaded(frames);
    frames.clear();
    if (s.damage) return s.damage;
    base += s.consumed;
    filled -= s.consumed;
    if (base == size) break;
    std::memmove(buffer.get(), buffer.get() + s.consumed, filled);
    // A frame larger than the buffer: make room for all of it (its length is known and lies
    // within the file, so it is read whole).
    if (filled >= format::kLengthBytes) {
      std::size_t need = lengthAt(buffer.get());
      if (need > capacity) {
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[need]);
        std::memcpy(bigger.get(), buffer.get(), filled);
        buffer = std::move(bigger);
        capacity = need;
      }
    }
  }
  return std::nullopt;
}

}  // namespace till
