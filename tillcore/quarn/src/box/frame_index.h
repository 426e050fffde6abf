#pragma once
// FrameIndex: the key index's table, key -> frame. Open addressing with linear probing over
// one array of (hash, frame) slots: the key is the frame's own, so a load makes no node and
// no copy of the key per frame, and a lookup touches one slot in the common case. Removal
// shifts the following slots back, so there are no tombstones.

#include <cstdint>
#include <vector>

#include "quarn/src/binary/frame.h"

namespace till {

class FrameIndex {
 public:
  FrameIndex() = default;
  FrameIndex(const FrameIndex&) = delete;
  FrameIndex& operator=(const FrameIndex&) = delete;

  std::size_t size() const { return size_; }
  // Room for this many keys without growing.
  void reserve(std::size_t keys);

  // The key's frame, or null.
  const FramePtr& get(const QuarnKey& key) const;
  // Puts the frame under its key; gives the frame it replaced, or null.
  FramePtr put(FramePtr frame);
  // Takes the key's frame out; gives it, or null.
  FramePtr remove(const QuarnKey& key);
  // Asks the processor to fetch the key's slot ahead of a put (a load does this one frame
  // ahead, so the slot is in the cache when the frame has been checked and decoded).
  void prefetch(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(hash)]);
  }

  template <class F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_) {
      if (s.frame) f(s.frame);
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    FramePtr frame;  // null: the slot is free
  };
  std::size_t home(std::size_t hash) const { return (hash * 0x9E3779B97F4A7C15ULL) >> shift_; }
  // The slot holding the key, or the free slot where it would go.
  std::size_t find(const QuarnKey& key, std::size_t hash) const;
  void rehash(std::size_t capacity);

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  int shift_ = 64;
};

}  // namespace till
