#pragma once
// LoadBlock: one block of a data file as a load read it. The text and byte values of its
// frames stay in it, unread, until a value is first asked for: a load then makes no
// allocation or copy per value. The block lives as long as a frame still refers to it
// (LoadBlockRef).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace till {

class LoadBlockRef;

class LoadBlock {
 public:
  // Room for size bytes, not zero-filled: the load reads every byte it looks at. The caller
  // holds the first reference.
  static LoadBlock* make(std::size_t size);
  // The same without setting up its pages: fillPages() does, on whichever thread fills it.
  static LoadBlock* makeUnfilled(std::size_t size);
  void fillPages();
  LoadBlock(const LoadBlock&) = delete;
  LoadBlock& operator=(const LoadBlock&) = delete;

  uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // How many values were left in the block: when fewer than half of them are still live,
  // most of the block is dead weight.
  std::size_t valuesPlaced() const { return valuesPlaced_; }
  void placeValue() { ++valuesPlaced_; }
  // The live values a sweep of the key index counted (Keystore::releaseSparseBlocks).
  std::size_t liveValues = 0;

  void hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

 private:
  friend class LoadBlockRef;
  LoadBlock(uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ~LoadBlock() = default;
  void destroy();

  uint8_t* data_;
  std::size_t size_;
  std::size_t valuesPlaced_ = 0;
  std::atomic<std::size_t> holders_{1};
};

// A counted reference to a block: one pointer, so a frame stays small.
class LoadBlockRef {
 public:
  LoadBlockRef() = default;
  // Takes over a reference the caller holds (as LoadBlock::make gives).
  static LoadBlockRef adopt(LoadBlock* block) {
    LoadBlockRef r;
    r.block_ = block;
    return r;
  }
  // A new reference to a block no other thread can reach yet (a load still reading it):
  // counted without a locked instruction, which is most of what a frame of a load costs here.
  static LoadBlockRef whileUnshared(LoadBlock* block) {
    block->holders_.store(block->holders_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return adopt(block);
  }
  LoadBlockRef(const LoadBlockRef& other) : block_(other.block_) {
    if (block_) block_->hold();
  }
  LoadBlockRef(LoadBlockRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  LoadBlockRef& operator=(LoadBlockRef other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~LoadBlockRef() { reset(); }

  void reset() {
    if (block_) std::exchange(block_, nullptr)->release();
  }
  LoadBlock* get() const { return block_; }
  LoadBlock* operator->() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  LoadBlock* block_ = nullptr;
};

}  // namespace till
