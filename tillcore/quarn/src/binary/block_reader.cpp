#include "quarn/src/binary/block_reader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "quarn/src/binary/box_format.h"
#include "quarn/src/crypto/crc32.h"
#include "quarn/src/io/file_ops.h"

namespace till {

BlockReader::Run BlockReader::intactRun(const uint8_t* bytes, std::size_t size, uint64_t fileLeft) {
  // The checksums are computed in one pass, apart from decoding, so that the processor
  // overlaps those of consecutive frames.
  Run run;
  for (;;) {
    const std::size_t here = size - run.end;
    const uint64_t left = fileLeft - run.end;
    if (here < format::kLengthBytes) {
      run.cut = left >= format::kLengthBytes;
      return run;
    }
    const uint32_t length = format::u32At(bytes + run.end);
    if (length < format::kMinFrameLength) return run;
    if (length > here) {
      run.cut = length <= left;
      return run;
    }
    // Little-endian host.
    if (Crc32::compute(bytes, run.end, length - format::kCrcBytes) !=
        format::u32At(bytes + run.end + length - format::kCrcBytes))
      return run;
    run.end += length;
  }
}

std::vector<BlockReader::Block> BlockReader::read(uint64_t bytes) {
  std::vector<Block> blocks;
  for (uint64_t got = 0; !done_ && got < bytes;) {
    blocks.push_back(readOne());
    got += blocks.back().size;
  }
  return blocks;
}

void BlockReader::stock(std::vector<LoadBlockRef> blocks) {
  if (done_) return;
  for (LoadBlockRef& block : blocks) stock_.push_back(std::move(block));
}

LoadBlockRef BlockReader::blockOf(std::size_t size) {
  LoadBlockRef block;
  if (size == kBlockBytes && !stock_.empty()) {
    block = std::move(stock_.back());
    stock_.pop_back();
  } else {
    block = LoadBlockRef::adopt(LoadBlock::makeUnfilled(size));
  }
  block->fillPages();
  return block;
}

BlockReader::Block BlockReader::readOne() {
  if (!next_) {
    nextSize_ = static_cast<std::size_t>(std::min<uint64_t>(size_ - base_, kBlockBytes));
    next_ = blockOf(nextSize_);
  }
  Block b{std::move(next_), nextSize_, base_, 0};
  const std::size_t want = b.size - carried_;
  if (want > 0 && ops_.pread(fd_, b.block->data() + carried_, want, base_ + carried_) != want)
    throw std::system_error(EIO, std::generic_category(), "Short read of the box file");
  const uint8_t* data = b.block->data();
  const Run run = intactRun(data, b.size, size_ - base_);
  b.checked = run.end;
  if (!run.cut) {
    done_ = true;
    stock_.clear();
    return b;
  }
  // The next block starts with the frame this one cut, and has room for all of it (its
  // length is known and lies within the file, so it is read whole).
  base_ += run.end;
  carried_ = b.size - run.end;
  nextSize_ = static_cast<std::size_t>(std::min<uint64_t>(size_ - base_, kBlockBytes));
  if (carried_ >= format::kLengthBytes)
    nextSize_ = std::max<std::size_t>(nextSize_, format::u32At(data + run.end));
  next_ = blockOf(nextSize_);
  if (carried_ > 0) std::memcpy(next_->data(), data + run.end, carried_);
  return b;
}

}  // namespace till
