#include "quarn/src/binary/load_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace till {
namespace {

constexpr std::size_t kPage = 4096;

}  // namespace

LoadBlock* LoadBlock::make(std::size_t size) {
  LoadBlock* block = makeUnfilled(size);
  block->fillPages();
  return block;
}

LoadBlock* LoadBlock::makeUnfilled(std::size_t size) {
  std::size_t rounded = (std::max<std::size_t>(size, 1) + kPage - 1) / kPage * kPage;
  void* p = std::aligned_alloc(kPage, rounded);
  if (!p) throw std::bad_alloc();
  try {
    return new LoadBlock(static_cast<uint8_t*>(p), rounded);
  } catch (...) {
    std::free(p);
    throw;
  }
}

void LoadBlock::fillPages() {
  // Pages new to the process are set up in one go, which costs less than faulting them in one
  // by one as the read fills them. Memory the allocator had already is in place: asking for
  // it again would only walk its page table.
  unsigned char resident = 0;
  if (mincore(data_, kPage, &resident) != 0 || !(resident & 1)) madvise(data_, size_, MADV_POPULATE_WRITE);
}

void LoadBlock::destroy() {
  std::free(data_);
  delete this;
}

}  // namespace till
