#include "quarn/src/box/frame_index.h"

#include <bit>

namespace till {
namespace {

constexpr std::size_t kMinCapacity = 16;

}  // namespace

void FrameIndex::reserve(std::size_t keys) {
  // At most half full: probes stay short.
  std::size_t wanted = std::bit_ceil(std::max(kMinCapacity, keys * 2));
  if (wanted > slots_.size()) rehash(wanted);
}

std::size_t FrameIndex::find(const QuarnKey& key, std::size_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(hash);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.frame || (s.hash == hash && s.frame->key == key)) return i;
  }
}

const FramePtr& FrameIndex::get(const QuarnKey& key) const {
  static const FramePtr none;
  if (size_ == 0) return none;
  const Slot& s = slots_[find(key, QuarnKeyHash{}(key))];
  return s.frame ? s.frame : none;
}

FramePtr FrameIndex::put(FramePtr frame) {
  if ((size_ + 1) * 2 > slots_.size()) rehash(std::max(kMinCapacity, slots_.size() * 2));
  std::size_t hash = QuarnKeyHash{}(frame->key);
  Slot& s = slots_[find(frame->key, hash)];
  if (s.frame) return std::exchange(s.frame, std::move(frame));
  s.hash = hash;
  s.frame = std::move(frame);
  ++size_;
  return nullptr;
}

FramePtr FrameIndex::remove(const QuarnKey& key) {
  if (size_ == 0) return nullptr;
  std::size_t mask = slots_.size() - 1;
  std::size_t i = find(key, QuarnKeyHash{}(key));
  if (!slots_[i].frame) return nullptr;
  FramePtr out = std::move(slots_[i].frame);
  --size_;
  // Shift back every following slot that the hole now keeps from its home.
  for (std::size_t j = (i + 1) & mask; slots_[j].frame; j = (j + 1) & mask) {
    std::size_t h = home(slots_[j].hash);
    bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (between) continue;
    slots_[i] = std::move(slots_[j]);
    slots_[j].frame = nullptr;
    i = j;
  }
  return out;
}

void FrameIndex::rehash(std::size_t capacity) {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
  shift_ = 64 - std::countr_zero(capacity);
  std::size_t mask = capacity - 1;
  for (Slot& s : old) {
    if (!s.frame) continue;
    std::size_t i = home(s.hash);
    while (slots_[i].frame) i = (i + 1) & mask;
    slots_[i] = std::move(s);
  }
}

}  // namespace till
