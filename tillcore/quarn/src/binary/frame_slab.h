#pragma once
// FrameSlab: the frames a load makes, hundreds to one allocation. A load makes one frame per
// frame of the file, and one heap object each cost about as much as reading the frame.
//
// Each frame in a slab is still a FramePtr of its own (its control block lies beside it in
// the slab), so it lives exactly as long as something holds it; the slab is freed when its
// last frame is. A slot is never reused: a slab only empties, so the frames of a load never
// take more room than the load gave them. One whose frames were mostly replaced or deleted is
// let go with the sparse load blocks (Keystore::releaseSparseBlocks): its live frames move to
// frames of their own, but for one something else holds then (a value handed out, a write's
// undo, a compaction's list), which keeps its address and the slab.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "quarn/src/binary/frame.h"

namespace till {

class FrameSlab {
 public:
  // A frame keeps its distance from the start of its slab in 16 bits (Frame::inSlab_).
  static constexpr std::size_t kBytes = 64 * 1024 - 64;

  // A new slab: the caller (FrameMaker) holds it until it retire()s it.
  static FrameSlab* make();
  FrameSlab(const FrameSlab&) = delete;
  FrameSlab& operator=(const FrameSlab&) = delete;

  // The slab of a frame made by FrameMaker, or null for any other frame.
  static FrameSlab* of(const Frame& frame) {
    if (!frame.inSlab()) return nullptr;
    return reinterpret_cast<FrameSlab*>(reinterpret_cast<uintptr_t>(&frame) - frame.inSlab_.distance);
  }

  // Room for another object of the size the last one took (any size when it is new).
  bool roomForAnother() const { return used_ + lastTake_ <= kBytes; }
  // Bytes for one frame with its control block; only the maker calls it, on its thread.
  void* take(std::size_t bytes, std::size_t align);
  // One of its frames was freed (on any thread).
  void giveBack() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
  // The maker makes no more frames in it; it is freed now if none of them is left.
  void retire() {
    const int64_t left =
        holders_.fetch_add(taken_ - kMakerHold, std::memory_order_acq_rel) + taken_ - kMakerHold;
    if (left == 0) destroy();
  }

  // How many frames were made in it.
  std::size_t framesPlaced() const { return static_cast<std::size_t>(taken_); }
  // The live frames a sweep of the key index counted (Keystore::releaseSparseBlocks).
  std::size_t liveFrames = 0;

 private:
  // Stands for the frames still to come while the maker fills the slab, so that a frame freed
  // meanwhile never frees it and a take needs no locked instruction.
  static constexpr int64_t kMakerHold = int64_t{1} << 40;

  FrameSlab();
  ~FrameSlab() = default;
  void destroy();

  std::atomic<int64_t> holders_{kMakerHold};
  int64_t taken_ = 0;
  std::size_t used_;
  std::size_t lastTake_ = 0;
};

// Hands out a frame's control block from its slab, and gives it back.
template <class T>
class FrameSlabAllocator {
 public:
  using value_type = T;
  explicit FrameSlabAllocator(FrameSlab* slab) : slab_(slab) {}
  template <class U>
  FrameSlabAllocator(const FrameSlabAllocator<U>& other) : slab_(other.slab()) {}

  T* allocate(std::size_t n) {
    void* p = slab_->take(n * sizeof(T), alignof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T*, std::size_t) noexcept { slab_->giveBack(); }

  FrameSlab* slab() const { return slab_; }
  template <class U>
  bool operator==(const FrameSlabAllocator<U>& other) const {
    return slab_ == other.slab();
  }

 private:
  FrameSlab* slab_;
};

// Makes a load's frames in slabs, starting a new slab when the last is full. One thread makes
// frames through it at a time.
class FrameMaker {
 public:
  FrameMaker() = default;
  FrameMaker(const FrameMaker&) = delete;
  FrameMaker& operator=(const FrameMaker&) = delete;
  ~FrameMaker() {
    if (slab_) slab_->retire();
  }

  template <class... Args>
  FramePtr make(Args&&... args) {
    if (!slab_ || !slab_->roomForAnother()) next();
    FramePtr frame =
        std::allocate_shared<Frame>(FrameSlabAllocator<Frame>(slab_), std::forward<Args>(args)...);
    frame->inSlab_.distance =
        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(frame.get()) - reinterpret_cast<uintptr_t>(slab_));
    return frame;
  }

 private:
  void next();

  FrameSlab* slab_ = nullptr;
};

}  // namespace till
