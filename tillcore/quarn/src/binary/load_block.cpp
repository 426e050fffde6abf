#include "quarn/src/binary/load_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace till {

LoadBlock* LoadBlock::make(std::size_t size) {
  std::size_t mapped = std::max<std::size_t>(size, 1);
  // Mapped with its pages in place: the kernel sets them up in one go, which costs less
  // than faulting them in one by one as the read fills them.
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  try {
    return new LoadBlock(static_cast<uint8_t*>(p), mapped);
  } catch (...) {
    munmap(p, mapped);
    throw;
  }
}

void LoadBlock::destroy() {
  munmap(data_, size_);
  delete this;
}

}  // namespace till
