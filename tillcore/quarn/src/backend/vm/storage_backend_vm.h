#pragma once
// StorageBackendVm: the files of one box. It holds the lock on <name>.lock, the read and
// write descriptors of <name>.quarn and the append offset, loads and repairs the data file,
// appends write batches, compacts and closes. File work on the loop is synchronous POSIX I/O
// queued through the box's ReadWriteSync; a compaction's copy and a flush's data sync run on
// workers.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "quarn/src/backend/vm/compaction_copy.h"
#include "quarn/src/backend/vm/read_write_sync.h"
#include "quarn/src/backend/vm/sync_pace.h"
#include "quarn/src/backend/vm/tail_repair.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/binary/frame.h"
#include "quarn/src/io/file_ops.h"

namespace till {

class Keystore;
class TypeRegistryImpl;

class StorageBackendVm {
 public:
  // directory without a trailing "/", name lower-cased.
  StorageBackendVm(std::shared_ptr<FileOps> ops, std::string directory, std::string name);
  StorageBackendVm(const StorageBackendVm&) = delete;
  StorageBackendVm& operator=(const StorageBackendVm&) = delete;

  // Open steps, in this order (lock first, so a second instance touches nothing):
  // lock(), findQuarnFileAndCleanUp(), open().
  void lock();
  void findQuarnFileAndCleanUp();
  void open();

  // Loads every frame into the keystore; a damaged tail is copied to a set-aside file of
  // its own (<name>.quarn.damaged-<offset>-<epoch ms>) and cut off.
  Task<void> initialize(const TypeRegistryImpl& registry, Keystore& keystore);

  // Appends the encoded batch at the append offset; on success each frame gets its offset.
  // resolve(ok) runs inside the serialized task, before the next queued task starts, so the
  // key index commits or cancels in queue order. A failed write is cut back off the file.
  Task<void> writeFrames(std::vector<FramePtr> frames, std::vector<uint8_t> bytes,
                         std::function<void(bool)> resolve);

  // A batch as encodeOnWorker gives it: its bytes, the marker frame before the frames (null
  // for a single frame), and the length of each of the frames in order.
  // A batch encoded for the worker may leave its large texts where the frames hold them:
  // `splices` go into `bytes` at their places as they are written.
  struct EncodedBatch {
    std::vector<uint8_t> bytes;
    FramePtr marker;
    std::vector<uint32_t> lengths;
    std::vector<BinaryWriterImpl::Splice> splices;
  };
  // The same for a batch too large to encode and write on the loop (a catalogue of a few
  // hundred megabytes): in its write turn, `encode` runs on a worker (it reads the frames'
  // values, which never change, and nothing else of the loop's), then the bytes are written
  // there; later writes wait. The lengths and offsets are set on the loop. A failed encoding
  // fails like a failed write, and nothing is written.
  Task<void> writeFramesEncodedOnWorker(std::vector<FramePtr> frames, std::function<EncodedBatch()> encode,
                                        std::function<void(bool)> resolve);

  // Rewrites the data file with the given frames (the live ones and any a pending write could
  // put back), byte for byte, in file order. The copy runs on a worker thread while appends
  // go on at the end of the old file; then, on the loop, the frames appended meanwhile are
  // copied after it, the copy replaces the data file and the offsets are renumbered; last,
  // the worker closes the old file and syncs the directory. A compaction while one runs
  // completes at once.
  Task<void> compact(std::vector<FramePtr> frames);
  bool compactionRunning() const { return compaction_ != nullptr; }
  // Completes once no compaction runs; never fails.
  Task<void> compactionIdle() const;

  // fdatasync of the data file (on a worker), after every write queued before it; later
  // writes go on meanwhile.
  Task<void> flush();

  // After every earlier task: closes the data handles, removes the lock file while the lock
  // is still held, then releases it.
  Task<void> close();

  const std::string& path() const { return dataPath_; }
  const std::string& lockPath() const { return lockPath_; }
  uint64_t appendOffset() const { return appendOffset_; }
  // False once the handles are gone (closed, or a compaction could not reopen them).
  bool isOpen() const { return writeFd_.isOpen(); }
  // The repair the open made, if it cut anything.
  const std::optional<TailRepair>& tailRepair() const { return tailRepair_; }

 private:
  void openHandles();
  Task<void> afterSync(Task<std::chrono::nanoseconds> synced, bool directoryToo);
  Task<void> appendOnWorker(std::vector<FramePtr> frames, std::function<EncodedBatch()> encode,
                            std::function<void(bool)> resolve);
  // The steps of an append around its pwrite: a tail a failed cut left is cut first; a failed
  // write is cut back off; the written frames get their offsets.
  void prepareAppend();
  void cutBackFailedAppend();
  void placeAppended(const std::vector<FramePtr>& frames);
  void append(const std::vector<FramePtr>& frames, const std::vector<uint8_t>& bytes);
  std::shared_ptr<CompactionCopy> startCompaction(std::vector<FramePtr>& frames);
  void finishCompaction(CompactionCopy& copy, const std::vector<FramePtr>& frames, Completer<void> released);
  // The set-aside file's path, or "" when the bytes could not be kept (one console line).
  std::string setAsideDamagedTail(uint64_t cut, uint64_t size);
  void closeNow();

  std::shared_ptr<FileOps> ops_;
  std::string directory_;
  std::string dataPath_;
  std::string setAsideTempPath_;
  std::string compactionPath_;
  std::string lockPath_;
  ReadWriteSync sync_;
  FileHandle readFd_;
  FileHandle writeFd_;
  FileHandle lockFd_;
  bool holdsLock_ = false;
  bool tailDirty_ = false;  // a failed write could not be cut back yet
  // While a compaction runs: where its copy ends in the old file, and the frames appended
  // after that point (they are copied after it when it finishes).
  std::shared_ptr<CompactionCopy> compaction_;
  Completer<void> compactionIdle_;
  uint64_t copiedUpTo_ = 0;
  std::vector<FramePtr> appendedDuringCompaction_;
  bool recordingAppends_ = false;  // from the copy's start to the rename
  bool flushedDuringCompaction_ = false;
  bool directorySyncPending_ = false;  // the rename is not known to be durable yet
  SyncPace pace_;
  uint64_t unsyncedBytes_ = 0;  // appended since the last flush began
  uint64_t appendOffset_ = 0;
  std::optional<TailRepair> tailRepair_;
};

}  // namespace till
