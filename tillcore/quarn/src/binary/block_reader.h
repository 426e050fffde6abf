#pragma once
// BlockReader: a data file read block after block for a load, each block's frames' lengths
// and checksums checked as it comes in. A frame cut by a block's end starts the next block
// (its bytes copied over); a frame larger than a block gets a block of its own size. The
// reading stops at the file's end or at the first frame that is not intact.
//
// It works only on the blocks it makes and hands each over whole, so it may run on a worker
// while the loop decodes the blocks read before (FrameHelper::framesFromFile).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarn/src/binary/load_block.h"

namespace till {

class FileOps;

class BlockReader {
 public:
  // Big enough that a read costs little per frame, small enough to stay in the cache while
  // its frames are checked and decoded.
  static constexpr std::size_t kBlockBytes = 1 << 18;

  struct Block {
    LoadBlockRef block;
    std::size_t size = 0;     // bytes read into it
    uint64_t base = 0;        // file offset of its first byte
    std::size_t checked = 0;  // its whole frames with good checksums end here
  };

  // The first size bytes of the file behind fd.
  BlockReader(FileOps& ops, int fd, uint64_t size) : ops_(ops), fd_(fd), size_(size), done_(size == 0) {}
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The next blocks, at least bytes of the file when there are (none once done); a read that
  // ends short throws.
  std::vector<Block> read(uint64_t bytes);
  // Blocks of the usual size (kBlockBytes) for read() to fill before it makes any. Made by the
  // thread that decodes, their memory comes from its heap: that thread frees the blocks again
  // and finds it at hand (a worker's would give it back to the system at once).
  void stock(std::vector<LoadBlockRef> blocks);
  std::size_t stocked() const { return stock_.size(); }
  bool done() const { return done_; }

  // Where the run of whole, intact frames from the start of bytes[0, size) ends, when
  // fileLeft bytes of the file start at bytes: at the first frame that is cut by size, has a
  // bad length or fails its checksum. cut tells whether it stopped only because the rest of a
  // frame is still in the file.
  struct Run {
    std::size_t end = 0;
    bool cut = false;
  };
  static Run intactRun(const uint8_t* bytes, std::size_t size, uint64_t fileLeft);

 private:
  Block readOne();
  LoadBlockRef blockOf(std::size_t size);

  FileOps& ops_;
  int fd_;
  uint64_t size_;
  uint64_t base_ = 0;  // file offset of the next block's first byte
  // The next block, made when the last one was read, with the bytes of the frame it cut.
  LoadBlockRef next_;
  std::size_t nextSize_ = 0;
  std::size_t carried_ = 0;
  bool done_ = false;
  std::vector<LoadBlockRef> stock_;
};

}  // namespace till
