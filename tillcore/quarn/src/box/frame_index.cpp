/*
 * Maps keys to frames with a hash table whose slots hold only a tag and a place, while the frames
 * sit in a separate array. Lookup, insertion and removal all go through one probe, which ends at
 * the key's slot or at the first free one. Insertion grows the table beforehand, so a free slot
 * always ends that probe. Places vacated by removal are reused before the array grows.
 */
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
  frames_.reserve(keys);
}

std::size_t FrameIndex::find(const QuarnKey& key, uint32_t tag) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(tag);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0 || (s.tag == tag && frames_[s.entry - 1]->key == key)) return i;
  }
}

const FramePtr& FrameIndex::get(const QuarnKey& key) const {
  static const FramePtr none;
  // Before the first reserve or put there are no slots, and the probe's mask would wrap around.
  if (size_ == 0) return none;
  const Slot& s = slots_[find(key, tagOf(QuarnKeyHash{}(key)))];
  return s.entry ? frames_[s.entry - 1] : none;
}

FramePtr FrameIndex::put(FramePtr frame) {
  uint32_t tag = tagOf(QuarnKeyHash{}(frame->key));
  return put(std::move(frame), tag);
}

FramePtr FrameIndex::put(FramePtr frame, uint32_t tag) {
  // Growing comes before the probe because a rehash would invalidate the slot reference. With 16
  // slots and 8 keys, 9 * 2 = 18 exceeds 16, so the table doubles to 32.
  if ((size_ + 1) * 2 > slots_.size()) rehash(std::max(kMinCapacity, slots_.size() * 2));
  Slot& s = slots_[find(frame->key, tag)];
  if (s.entry) return std::exchange(frames_[s.entry - 1], std::move(frame));
  if (free_.empty()) {
    frames_.push_back(std::move(frame));
    s.entry = static_cast<uint32_t>(frames_.size());
  } else {
    s.entry = free_.back() + 1;
    free_.pop_back();
    frames_[s.entry - 1] = std::move(frame);
  }
  s.tag = tag;
  ++size_;
  return nullptr;
}

FramePtr FrameIndex::remove(const QuarnKey& key) { return remove(key, tagOf(QuarnKeyHash{}(key))); }

FramePtr FrameIndex::remove(const QuarnKey& key, uint32_t tag) {
  if (size_ == 0) return nullptr;
  std::size_t mask = slots_.size() - 1;
  std::size_t i = find(key, tag);
  if (!slots_[i].entry) return nullptr;
  uint32_t place = slots_[i].entry - 1;
  FramePtr out = std::move(frames_[place]);
  free_.push_back(place);
  slots_[i].entry = 0;
  --size_;
  // Shift back every following slot that the hole now keeps from its home.
  for (std::size_t j = (i + 1) & mask; slots_[j].entry; j = (j + 1) & mask) {
    std::size_t h = home(slots_[j].tag);
    // The second form handles a wrapped probe: with the hole at 14 and a slot at 1, home 15 stays,
    // but home 14 moves into the hole.
    bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    slots_[j].entry = 0;
    i = j;
  }
  return out;
}

std::size_t FrameIndex::applyLoaded(std::vector<Loaded>& frames) {
  std::size_t values = 0;
  for (const Loaded& f : frames) values += !f.deleted;
  // Counting values up front means no put below rehashes, so prefetched addresses stay right.
  reserve(size_ + values);
  // The loop does little per frame, so the processor overlaps the fetches of several slots.
  constexpr std::size_t kAhead = 8;
  std::size_t takenOut = 0;
  for (std::size_t i = 0, n = frames.size(); i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&slots_[home(tagOf(frames[i + kAhead].hash))]);
    Loaded& f = frames[i];
    uint32_t tag = tagOf(f.hash);
    FramePtr out = f.deleted ? remove(f.frame->key, tag) : put(std::move(f.frame), tag);
    takenOut += out != nullptr;
  }
  return takenOut;
}

void FrameIndex::rehash(std::size_t capacity) {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
  // Capacity 16 gives shift 28, leaving the tag's top four bits as home.
  shift_ = 32 - std::countr_zero(capacity);
  std::size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (!s.entry) continue;
    std::size_t i = home(s.tag);
    while (slots_[i].entry) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace till
