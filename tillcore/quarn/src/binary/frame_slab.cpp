/*
 * Carves frames from the front of one malloc allocation per slab and frees it whole.
 */
#include "quarn/src/binary/frame_slab.h"

#include <cstdlib>

namespace till {

// Frames start past the header, so their distance is never 0, the mark of a frame outside a slab.
FrameSlab::FrameSlab()
    : used_((sizeof(FrameSlab) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1)) {}

FrameSlab* FrameSlab::make() {
  static_assert(kBytes <= UINT16_MAX + 1, "a frame's distance from its slab's start fits 16 bits");
  void* p = std::malloc(kBytes);
  if (!p) throw std::bad_alloc();
  return new (p) FrameSlab();
}

void* FrameSlab::take(std::size_t bytes, std::size_t align) {
  std::size_t at = (used_ + align - 1) & ~(align - 1);
  if (at + bytes > kBytes) return nullptr;
  used_ = at + bytes;
  lastTake_ = bytes;
  ++taken_;
  return reinterpret_cast<unsigned char*>(this) + at;
}

void FrameSlab::destroy() {
  this->~FrameSlab();
  std::free(this);
}

void FrameMaker::next() {
  // Cleared before make(), which may throw: the destructor must not retire the old slab again.
  if (slab_) std::exchange(slab_, nullptr)->retire();
  slab_ = FrameSlab::make();
}

}  // namespace till
