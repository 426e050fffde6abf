#pragma once
// FrameIndex: the key index's table, key -> frame. The frames sit in one array in the order
// they came; the table is open addressing with linear probing over 8-byte slots (a 32-bit
// tag of the key's hash and the frame's place in that array), so a table for 100,000 keys
// stays within the processor's second-level cache and a load makes no node and no copy of a
// key per frame. A probe looks at a frame only when the tags match. Removal shifts the
// following slots back, so there are no tombstones.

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

  // A frame read by a load, with its key's hash (QuarnKeyHash).
  struct Loaded {
    FramePtr frame;
    std::size_t hash;
    bool deleted;
  };
  // Applies the frames of a load in their file order, as put and remove would (a deletion
  // frame removes its key): the table is sized once for all of them, and the loop asks for
  // the slots some frames ahead. Gives how many frames were taken out of the index.
  std::size_t applyLoaded(std::vector<Loaded>& frames);

  template <class F>
  void forEach(F&& f) const {
    for (const FramePtr& frame : frames_) {
      if (frame) f(frame);
    }
  }
  // The same, and f may put another frame of the same key in a frame's place.
  template <class F>
  void forEachReplacing(F&& f) {
    for (FramePtr& frame : frames_) {
      if (frame) f(frame);
    }
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t entry = 0;  // 1 + the frame's place in frames_; 0: the slot is free
  };
  // The high half of the mixed hash: its top bits are the home slot, so a rehash needs only
  // the tag.
  static uint32_t tagOf(std::size_t hash) {
    return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32);
  }
  std::size_t home(uint32_t tag) const { return tag >> shift_; }
  // The slot holding the key, or the free slot where it would go.
  std::size_t find(const QuarnKey& key, uint32_t tag) const;
  FramePtr put(FramePtr frame, uint32_t tag);
  FramePtr remove(const QuarnKey& key, uint32_t tag);
  void rehash(std::size_t capacity);

  std::vector<Slot> slots_;
  std::vector<FramePtr> frames_;  // null where a frame was removed; those places are in free_
  std::vector<uint32_t> free_;
  std::size_t size_ = 0;
  int shift_ = 31;
};

}  // namespace till
