#pragma once
// Keystore: a box's in-memory key index (key -> current frame), the count of
// frames that became dead (it drives compaction) and the queue of write transactions that
// lets a failed append be undone even when later writes touched the same keys.
//
// Invariant: one frame per key, the frame of the newest write to it that was not cancelled,
// or the frame loaded from the file. A deletion frame never sits in the index.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "quarn/src/binary/frame.h"
#include "quarn/src/box/frame_index.h"

namespace till {

class ChangeNotifier;

// The undo record of one write.
struct KeyTransaction {
  std::vector<QuarnKey> added;                          // keys of its value frames, in order
  std::map<QuarnKey, FramePtr, QuarnKeyLess> replaced;  // what it took out of the index
};

class Keystore {
 public:
  explicit Keystore(ChangeNotifier* notifier) : notifier_(notifier) {}
  Keystore(const Keystore&) = delete;
  Keystore& operator=(const Keystore&) = delete;

  std::size_t length() const { return index_.size(); }
  // The key's current frame, or nullptr.
  const FramePtr& get(const QuarnKey& key) const { return index_.get(key); }
  bool containsKey(const QuarnKey& key) const { return index_.get(key) != nullptr; }

  // Applies one frame; returns the frame it took out of the index, if any. Anything taken
  // out counts as one deleted entry.
  FramePtr insert(FramePtr frame, bool notify = true);

  // The live frames in key order (sorted when asked: only clear walks them).
  std::vector<FramePtr> frames() const;

  // What a compaction copies: the live frames and those a pending write's undo would put
  // back (dead frames in the new file do no harm; a missing one would). In no order.
  std::vector<FramePtr> framesForCompaction() const;

  int64_t deletedEntries() const { return deletedEntries_; }
  // A compaction dropped this many of the counted dead frames.
  void forgetDeletedEntries(int64_t count) {
    deletedEntries_ = std::max<int64_t>(0, deletedEntries_ - count);
  }

  // Applies a write to the index at once and queues its undo record; false (nothing
  // queued) when it changed nothing.
  bool beginTransaction(const std::vector<FramePtr>& frames);
  // Commit and cancel always concern the oldest queued write.
  void commitTransaction();
  void cancelTransaction();
  std::size_t pendingTransactions() const { return transactions_.size(); }

  // Values a load left in its blocks (see LoadBlock) are copied out of every block that
  // fewer than half of its values still use, and the live frames of a load's frame slab (see
  // FrameSlab) that fewer than half of its frames still use move out of it, so replaced and
  // deleted keys do not keep whole blocks alive.
  void releaseSparseBlocks();

  // Room for this many keys, so a large load does not rehash as it goes.
  void reserve(std::size_t keys) { index_.reserve(keys); }
  // Frames a load read, in file order, applied as insert() without change events would.
  void insertLoaded(std::vector<FrameIndex::Loaded>& frames) {
    deletedEntries_ += static_cast<int64_t>(index_.applyLoaded(frames));
  }

 private:
  void publish(const QuarnKey& key, const QuarnValue& value);

  ChangeNotifier* notifier_;
  // Hashed: loading a large box and reading from it are the hot paths, and nothing reads
  // the keys in order but frames().
  FrameIndex index_;
  std::deque<KeyTransaction> transactions_;
  int64_t deletedEntries_ = 0;
};

}  // namespace till
