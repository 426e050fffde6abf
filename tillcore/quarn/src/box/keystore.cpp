#include "quarn/src/box/keystore.h"

#include <algorithm>

#include "quarn/src/binary/frame_slab.h"
#include "quarn/src/box/change_notifier.h"

namespace till {

void Keystore::publish(const QuarnKey& key, const QuarnValue& value) {
  if (notifier_) notifier_->notify(key, value);
}

FramePtr Keystore::insert(FramePtr frame, bool notify) {
  const Frame& f = *frame;  // the index or the caller keeps it
  FramePtr takenOut = f.deleted ? index_.remove(f.key) : index_.put(std::move(frame));
  if (takenOut) ++deletedEntries_;
  if (notify && (!f.deleted || takenOut)) publish(f.key, f.value());
  return takenOut;
}

std::vector<FramePtr> Keystore::frames() const {
  std::vector<FramePtr> out;
  out.reserve(index_.size());
  index_.forEach([&](const FramePtr& frame) { out.push_back(frame); });
  std::sort(out.begin(), out.end(),
            [](const FramePtr& a, const FramePtr& b) { return defaultKeyComparator(a->key, b->key) < 0; });
  return out;
}

std::vector<FramePtr> Keystore::framesForCompaction() const {
  std::vector<FramePtr> out;
  out.reserve(index_.size());
  index_.forEach([&](const FramePtr& frame) { out.push_back(frame); });
  for (const auto& t : transactions_) {
    for (const auto& [key, frame] : t.replaced) out.push_back(frame);
  }
  return out;
}

void Keystore::releaseSparseBlocks() {
  // Counted from the index, not from the references: a frame just replaced may still be held
  // a while (by a write's undo record or a compaction's list) and is dead all the same.
  index_.forEach([](const FramePtr& frame) {
    if (FrameSlab* slab = FrameSlab::of(*frame)) slab->liveFrames = 0;
  });
  index_.forEach([](const FramePtr& frame) {
    if (FrameSlab* slab = FrameSlab::of(*frame)) ++slab->liveFrames;
  });
  // A frame only the index holds moves out to a frame of its own: whoever else holds one (a
  // value handed out, a write's undo) may count on its address.
  index_.forEachReplacing([](FramePtr& frame) {
    FrameSlab* slab = FrameSlab::of(*frame);
    if (slab && slab->liveFrames * 2 < slab->framesPlaced() && frame.use_count() == 1)
      frame = std::make_shared<Frame>(std::move(*frame));
  });
  index_.forEach([](const FramePtr& frame) {
    if (LoadBlock* block = frame->block()) block->liveValues = 0;
  });
  index_.forEach([](const FramePtr& frame) {
    if (LoadBlock* block = frame->block()) ++block->liveValues;
  });
  index_.forEach([](const FramePtr& frame) {
    LoadBlock* block = frame->block();
    if (block && block->liveValues * 2 < block->valuesPlaced()) frame->takeValueOutOfBlock();
  });
}

bool Keystore::beginTransaction(const std::vector<FramePtr>& frames) {
  KeyTransaction t;
  for (const auto& frame : frames) {
    if (!frame->deleted) t.added.push_back(frame->key);
    FramePtr takenOut = insert(frame);
    // The first frame taken out for a key is the one from before this write.
    if (takenOut) t.replaced.try_emplace(frame->key, std::move(takenOut));
  }
  if (t.added.empty() && t.replaced.empty()) return false;
  transactions_.push_back(std::move(t));
  return true;
}

void Keystore::commitTransaction() { transactions_.pop_front(); }

void Keystore::cancelTransaction() {
  KeyTransaction t = std::move(transactions_.front());
  transactions_.pop_front();
  auto touches = [](const KeyTransaction& u, const QuarnKey& k) {
    return u.replaced.count(k) || std::find(u.added.begin(), u.added.end(), k) != u.added.end();
  };

  // A later write that touched the key now holds, as its "before", what this write replaced.
  for (auto& [key, old] : t.replaced) {
    auto later = std::find_if(transactions_.begin(), transactions_.end(),
                              [&](const KeyTransaction& u) { return touches(u, key); });
    if (later != transactions_.end()) {
      later->replaced[key] = old;
    } else {
      index_.put(old);
      publish(key, old->value());
    }
  }

  for (const auto& key : t.added) {
    bool overwrote = t.replaced.count(key) != 0;
    auto later = std::find_if(transactions_.begin(), transactions_.end(),
                              [&](const KeyTransaction& u) { return touches(u, key); });
    if (later != transactions_.end()) {
      // A later write that replaced the frame this write created: the key did not exist
      // before, so that write's undo must remove it rather than restore our frame.
      if (later->replaced.count(key) && !overwrote) later->replaced.erase(key);
    } else if (!overwrote) {
      index_.remove(key);
      publish(key, QuarnValue());
    }
  }
}

}  // namespace till
