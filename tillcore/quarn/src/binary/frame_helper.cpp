#include "quarn/src/binary/frame_helper.h"

#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/async/worker.h"
#include "quarn/src/binary/batch_marker.h"
#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/block_reader.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/load_block.h"
#include "quarn/src/binary/quarn_key.h"
#include "quarn/src/binary/read_ahead.h"
#include "quarn/src/box/keystore.h"
#include "quarn/src/io/file_ops.h"

namespace till {
namespace {

// How much of the file is read ahead while the loop decodes what was read before: a few
// blocks, so that the hand-over to the worker costs little per block.
constexpr uint64_t kReadAheadBytes = 4 * BlockReader::kBlockBytes;

uint32_t lengthAt(const uint8_t* p) { return format::u32At(p); }

struct Scan {
  std::size_t consumed = 0;           // bytes of whole frames read
  std::optional<DamagedTail> damage;  // set when the next frame is not intact
  std::size_t frames = 0;
};

// The batch a load is inside: its frames wait in `out` from `pendingFrom` on until its last
// byte was read, so that a batch cut short leaves no trace in the index.
struct OpenBatch {
  bool open = false;
  uint64_t start = 0;  // file offset of its marker
  uint64_t end = 0;    // file offset just past its last frame
  std::size_t pendingFrom = 0;
  batch_marker::Batch marker;
  std::size_t read = 0;  // of its frames
};

// Reads the intact frames of bytes[0, size), which lie at file offset base and are followed
// by fileLeft - size more bytes of the file, into out; the checksums of the frames before
// checked are known to be good. Stops at the first frame that is not intact, or at one whose
// rest is still in the file (consumed then points at it, damage stays empty). Damage inside a batch, or the
// file's end, is damage at its marker, and the batch's frames leave out. A batch whose frames are not the
// marker's (a frame it does not commit to, one that crosses its end, a marker inside it) was stopped and
// written after by a build that knows no marker, which took its leading frames as written: they stay, as
// plain frames.
Scan scanFrames(const uint8_t* bytes, std::size_t size, uint64_t base, uint64_t fileLeft, std::size_t checked,
                std::vector<FrameIndex::Loaded>& out, const TypeRegistryImpl& registry, FrameMaker& maker,
                LoadBlockRef block, OpenBatch& batch) {
  Scan s;
  auto damaged = [&](uint64_t at, bool torn) {
    if (batch.open) {
      at = batch.start;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(batch.pendingFrom), out.end());
      batch.open = false;
    }
    s.damage = DamagedTail{at, torn};
  };
  BinaryReaderImpl reader(bytes, size, registry);
  reader.makeFramesWith(maker);
  if (block) reader.leaveValuesIn(std::move(block));
  while (s.consumed < size) {
    uint64_t left = fileLeft - s.consumed;
    std::size_t here = size - s.consumed;
    if (left < format::kLengthBytes) {
      damaged(base + s.consumed, true);
      break;
    }
    if (here < format::kLengthBytes) break;  // the rest of the length field is still in the file
    uint32_t length = lengthAt(bytes + s.consumed);
    if (length < format::kMinFrameLength) {
      damaged(base + s.consumed, false);
      break;
    }
    if (length > left) {
      damaged(base + s.consumed, true);
      break;
    }
    if (length > here) break;
    FramePtr frame =
        s.consumed < checked ? reader.readCheckedFrame(s.consumed) : reader.readFrame(s.consumed);
    if (!frame) {  // the checksum does not match
      damaged(base + s.consumed, false);
      break;
    }
    const uint64_t at = base + s.consumed;
    frame->offset = static_cast<int64_t>(at);
    if (batch.open && (!batch.marker.commits(batch.read, format::u32At(bytes + s.consumed + length - 4)) ||
                       at + length > batch.end)) {
      batch.open = false;  // another writer's frames: the leading run stays as written
    }
    if (std::optional<batch_marker::Batch> marker = batch_marker::batchOf(*frame)) {
      batch.open = false;  // a marker inside a batch: the same
      s.consumed += length;
      if (marker->bytes > 0)
        batch = OpenBatch{true, at, at + length + marker->bytes, out.size(), std::move(*marker), 0};
      continue;
    }
    // Hashed now, while the key is in the cache; the index takes a block's frames in one go.
    std::size_t hash = QuarnKeyHash{}(frame->key);
    bool deleted = frame->deleted;
    out.push_back({std::move(frame), hash, deleted});
    s.consumed += length;
    ++s.frames;
    if (batch.open) {
      ++batch.read;
      if (base + s.consumed == batch.end) batch.open = false;
    }
  }
  // The file ends inside a batch: its write stopped.
  if (!s.damage && batch.open && s.consumed == fileLeft) damaged(batch.start, true);
  return s;
}

// The same; a frame that cannot be decoded throws, and the frames before it (but those of an
// unfinished batch) are in the index first, as they are when the scan stops at damage.
Scan scan(const uint8_t* bytes, std::size_t size, uint64_t base, uint64_t fileLeft, std::size_t checked,
          std::vector<FrameIndex::Loaded>& out, Keystore& keystore, const TypeRegistryImpl& registry,
          FrameMaker& maker, OpenBatch& batch, LoadBlockRef block = {}) {
  try {
    return scanFrames(bytes, size, base, fileLeft, checked, out, registry, maker, std::move(block), batch);
  } catch (...) {
    if (batch.open) out.erase(out.begin() + static_cast<std::ptrdiff_t>(batch.pendingFrom), out.end());
    keystore.insertLoaded(out);
    throw;
  }
}

// Puts the frames read so far into the index, but for those of a batch still open: they stay
// in frames until the batch is read to its end.
void insertFinished(std::vector<FrameIndex::Loaded>& frames, Keystore& keystore, OpenBatch& batch) {
  if (!batch.open) {
    keystore.insertLoaded(frames);
    frames.clear();
    return;
  }
  const auto pending = frames.begin() + static_cast<std::ptrdiff_t>(batch.pendingFrom);
  std::vector<FrameIndex::Loaded> finished(std::make_move_iterator(frames.begin()),
                                           std::make_move_iterator(pending));
  frames.erase(frames.begin(), pending);
  batch.pendingFrom = 0;
  keystore.insertLoaded(finished);
}

}  // namespace

int64_t FrameHelper::framesFromBytes(const uint8_t* bytes, std::size_t size, Keystore& keystore,
                                     const TypeRegistryImpl& registry) {
  std::vector<FrameIndex::Loaded> frames;
  OpenBatch batch;
  FrameMaker maker;
  const std::size_t checked = BlockReader::intactRun(bytes, size, size).end;
  Scan s = scan(bytes, size, 0, size, checked, frames, keystore, registry, maker, batch);
  keystore.insertLoaded(frames);
  return s.damage ? static_cast<int64_t>(s.damage->offset) : -1;
}

std::optional<DamagedTail> FrameHelper::framesFromFile(FileOps& ops, int fd, uint64_t size,
                                                       Keystore& keystore, const TypeRegistryImpl& registry) {
  // Each block is new: the values read from it stay in it (see LoadBlock). A large file is
  // read and checked a few blocks ahead on a worker while the frames read before are decoded
  // here.
  BlockReader reader(ops, fd, size);
  bool sized = false;
  std::vector<FrameIndex::Loaded> frames;
  OpenBatch batch;
  FrameMaker maker;
  std::optional<DamagedTail> damage;
  auto decode = [&](std::vector<BlockReader::Block>& blocks) {
    for (BlockReader::Block& b : blocks) {
      LoadBlockRef block = std::move(b.block);
      Scan s = scan(block->data(), b.size, b.base, size - b.base, b.checked, frames, keystore, registry,
                    maker, batch, block);
      if (!sized && s.frames > 0) {
        // The first block tells how dense the frames are: size the index once for the file.
        sized = true;
        keystore.reserve(
            keystore.length() +
            static_cast<std::size_t>(static_cast<double>(size) / static_cast<double>(s.consumed) *
                                     static_cast<double>(s.frames) * 1.1) +
            16);
      }
      // One block's frames at a time: the list stays small and in the cache.
      insertFinished(frames, keystore, batch);
      if (s.damage) {
        damage = s.damage;
        return;
      }
      // The reader started the next block where this one's last whole frame ended.
      if (s.consumed != b.checked) throw std::logic_error("The load lost its place in the box file.");
    }
  };
  std::vector<BlockReader::Block> first = reader.read(kReadAheadBytes);
  decode(first);
  if (reader.done() || damage) return damage;

  // The rest is read by one worker, at most two stretches ahead, while this thread decodes.
  ReadAhead ahead(reader, kReadAheadBytes);
  auto decodeRest = [&] {
    try {
      while (!damage) {
        std::optional<std::vector<BlockReader::Block>> stretch = ahead.next();
        if (!stretch) break;
        decode(*stretch);
      }
    } catch (...) {
      ahead.stop();
      throw;
    }
    ahead.stop();
  };
  besideOnWorker([&] { ahead.readBeside(); }, decodeRest);
  return damage;
}

}  // namespace till
