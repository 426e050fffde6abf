#pragma once
// BoxImpl: an open box. Every value lives in memory: get() never touches the disk. Writes
// change the index at once, then append their frames (one write per batch) and commit, or
// cancel and restore the index when the append fails.
//
// A box is owned by the engine while open (shared_ptr); the member coroutines keep it alive
// while they run.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/task.h"
#include "quarn/src/backend/vm/tail_repair.h"
#include "quarn/src/binary/quarn_key.h"
#include "quarn/src/binary/quarn_value.h"
#include "quarn/src/box/change_notifier.h"
#include "quarn/src/box/default_compaction_strategy.h"
#include "quarn/src/box/keystore.h"

namespace till {

class QuarnImpl;
class StorageBackendVm;

// The common part of an open box.
class BoxBaseImpl : public std::enable_shared_from_this<BoxBaseImpl> {
 public:
  BoxBaseImpl(QuarnImpl& engine, std::string name, std::string valueType, CompactionStrategy strategy,
              std::shared_ptr<StorageBackendVm> storage);
  BoxBaseImpl(const BoxBaseImpl&) = delete;
  BoxBaseImpl& operator=(const BoxBaseImpl&) = delete;
  virtual ~BoxBaseImpl();

  const std::string& name() const { return name_; }
  const std::string& valueType() const { return valueType_; }
  bool isOpen() const { return open_; }
  virtual bool lazy() const = 0;

  // These throw QuarnError "Box has already been closed." on a closed box.
  void checkOpen() const;
  std::size_t length() const;
  bool isEmpty() const { return length() == 0; }
  bool containsKey(const QuarnKey& key) const;

  // Completes when the frame is appended. A compaction it starts runs on after it (the copy
  // on a worker thread); a failed compaction is only reported, and tried again at the next
  // check.
  Task<void> put(QuarnKey key, QuarnValue value);
  // As put, with the value as the box holds it: shared, never copied, and alive as long as
  // it is held, whatever the write's outcome (a large text and its reader keep one copy).
  struct Kept {
    Task<void> written;
    std::shared_ptr<const QuarnValue> value;
  };
  Kept putKeeping(QuarnKey key, QuarnValue value);
  Task<void> putAll(std::vector<std::pair<QuarnKey, QuarnValue>> entries);
  // Puts the values and deletes the keys in one write (the puts first).
  Task<void> putAndDelete(std::vector<std::pair<QuarnKey, QuarnValue>> entries, std::vector<QuarnKey> keys);
  // Writes deletion frames (delete is a C++ keyword). Absent keys change nothing.
  Task<void> deleteKey(QuarnKey key);
  Task<void> deleteAll(std::vector<QuarnKey> keys);
  // Deletes every key.
  Task<void> clear();

  // Waits for a running compaction, then compacts if any frame is dead; fails with the
  // compaction's error.
  Task<void> compact();
  // Makes every completed write durable (fdatasync of the data file).
  Task<void> flush();
  // Waits for a running compaction, then closes the files.
  Task<void> close();

  Task<void> initialize();
  // Starts a compaction beside later writes when the strategy asks for one and none runs.
  void performCompactionIfNeeded();

  // What the open cut off a damaged data file, if anything.
  const std::optional<TailRepair>& tailRepair() const;

  Keystore& keystore() { return keystore_; }
  StorageBackendVm& storage() { return *storage_; }

 protected:
  const Keystore& index() const { return keystore_; }

 private:
  Task<void> writeFrames(std::vector<FramePtr> frames);
  Task<void> runCompaction();
  Task<void> compactInBackground();
  void closeAfterStorageLoss();

  QuarnImpl& engine_;
  std::string name_;
  std::string valueType_;
  CompactionStrategy strategy_;
  std::shared_ptr<StorageBackendVm> storage_;
  ChangeNotifier notifier_;
  Keystore keystore_;
  bool open_ = true;
};

class BoxImpl final : public BoxBaseImpl {
 public:
  using BoxBaseImpl::BoxBaseImpl;
  bool lazy() const override { return false; }

  // The value under the key; a null value both for an absent key and for a stored null.
  // The pointer stays valid (and the value unchanged) after later writes to the key.
  std::shared_ptr<const QuarnValue> get(const QuarnKey& key) const;
  // As get, but a large value a load left in its block (a stored catalogue) is copied out of
  // it on a worker, and the block freed there: the loop never copies it.
  Task<std::shared_ptr<const QuarnValue>> getOffLoop(const QuarnKey& key);
  // How many values get and getOffLoop have given (a value read costs a copy out of its block).
  std::size_t valuesRead() const { return valuesRead_; }

  // The key's current entry, held as it is, its value not read: the last hold let go frees
  // the entry once it is replaced, so a replaced large value can go on a worker (dropOnWorker).
  // Null for an absent key.
  std::shared_ptr<const void> holdUnread(const QuarnKey& key) const;

 private:
  mutable std::size_t valuesRead_ = 0;
  // Values being copied out of their blocks on a worker: a second reader waits for the copy.
  std::vector<std::pair<FramePtr, Task<void>>> copying_;
};

}  // namespace till
