#include "quarn/src/backend/vm/storage_backend_vm.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/async/clock.h"
#include "platform/async/worker.h"
#include "platform/console.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/frame_helper.h"
#include "quarn/src/box/keystore.h"
#include "quarn/src/io/buffered_file.h"
#include "quarn/src/registry/type_registry_impl.h"
#include "quarn/src/util/quarn_error.h"

namespace till {

StorageBackendVm::StorageBackendVm(std::shared_ptr<FileOps> ops, std::string directory, std::string name)
    : ops_(std::move(ops)),
      directory_(std::move(directory)),
      dataPath_(directory_ + "/" + name + format::kDataExtension),
      setAsideTempPath_(dataPath_ + format::kDamagedTempSuffix),
      compactionPath_(directory_ + "/" + name + format::kCompactionExtension),
      lockPath_(directory_ + "/" + name + format::kLockExtension) {}

void StorageBackendVm::lock() {
  // The holder may remove and re-create the lock file between our open and our lock: a lock
  // on a file that no longer has our name protects nothing, so try again on the new one.
  for (int attempt = 0;; ++attempt) {
    FileHandle fd(ops_.get(), ops_->open(lockPath_, O_RDWR | O_CREAT));
    ops_->lockExclusive(fd.fd(), lockPath_);
    if (ops_->isSameFile(fd.fd(), lockPath_)) {
      lockFd_ = std::move(fd);
      holdsLock_ = true;
      break;
    }
    if (attempt == 3) throw QuarnError("The lock file " + lockPath_ + " keeps being replaced.");
  }
  ops_->truncate(lockFd_.fd(), 0);
}

void StorageBackendVm::findQuarnFileAndCleanUp() {
  // A set-aside copy that a crash stopped before its rename: the tail it came from is still
  // in the data file, so this open copies it again.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(setAsideTempPath_)))
    ops_->unlink(setAsideTempPath_);
  if (ops_->exists(dataPath_)) {
    if (ops_->exists(compactionPath_)) ops_->unlink(compactionPath_);
  } else if (ops_->exists(compactionPath_)) {
    consoleLine("Restoring compacted file.");
    ops_->rename(compactionPath_, dataPath_);
    ops_->syncDirectory(directory_);
  } else {
    FileHandle created(ops_.get(), ops_->open(dataPath_, O_WRONLY | O_CREAT));
    created.close();
    // A synced write to a file whose name is not on disk yet is lost with the name.
    ops_->syncDirectory(directory_);
  }
}

void StorageBackendVm::openHandles() {
  FileHandle read(ops_.get(), ops_->open(dataPath_, O_RDONLY));
  FileHandle write(ops_.get(), ops_->open(dataPath_, O_WRONLY));
  uint64_t length = ops_->size(write.fd());
  readFd_ = std::move(read);
  writeFd_ = std::move(write);
  appendOffset_ = length;
}

void StorageBackendVm::open() { openHandles(); }

Task<void> StorageBackendVm::initialize(const TypeRegistryImpl& registry, Keystore& keystore) {
  uint64_t size = ops_->size(readFd_.fd());
  std::optional<DamagedTail> damage =
      FrameHelper::framesFromFile(*ops_, readFd_.fd(), size, keystore, registry);
  if (damage) {
    consoleLine("Recovering corrupted box.");
    TailRepair repair;
    repair.offset = damage->offset;
    repair.bytes = size - damage->offset;
    repair.tornLastFrame = damage->tornLastFrame;
    repair.keptIn = setAsideDamagedTail(damage->offset, size);
    ops_->truncate(writeFd_.fd(), damage->offset);
    appendOffset_ = damage->offset;
    tailRepair_ = std::move(repair);
  }
  co_return;
}

std::string StorageBackendVm::setAsideDamagedTail(uint64_t cut, uint64_t size) {
  // The cut bytes may hold good frames behind a damaged one: keep them for recovery by hand,
  // each repair in a file of its own. Keeping them is best effort: a damaged tail must never
  // stop the box from opening. They are written under a temporary name and renamed once
  // synced: a file under a final name is always a whole copy.
  std::string path;
  bool created = false;
  try {
    FileHandle out(ops_.get(), ops_->open(setAsideTempPath_, O_WRONLY | O_CREAT | O_TRUNC));
    created = true;
    std::vector<uint8_t> block(static_cast<std::size_t>(std::min<uint64_t>(size - cut, 1 << 20)));
    for (uint64_t at = cut; at < size;) {
      std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(block.size(), size - at));
      if (ops_->pread(readFd_.fd(), block.data(), n, at) != n) {
        throw std::system_error(EIO, std::generic_category(), "Short read of " + dataPath_);
      }
      ops_->pwrite(out.fd(), block.data(), n, at - cut);
      at += n;
    }
    ops_->fsync(out.fd());
    out.close();
    // The box's lock keeps other tills out: only an earlier set-aside file of a name makes
    // way for the next name; anything else there is not ours to pass over.
    const std::string stem = dataPath_ + format::kDamagedSuffix + "-" + std::to_string(cut) + "-" +
                             std::to_string(clock().nowMs());
    for (int attempt = 1;; ++attempt) {
      path = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
      const auto status = std::filesystem::symlink_status(path);
      if (!std::filesystem::exists(status)) break;
      if (!std::filesystem::is_regular_file(status))
        throw std::system_error(EEXIST, std::generic_category(), "Cannot keep them in " + path);
    }
    ops_->rename(setAsideTempPath_, path);
    created = false;
  } catch (const std::exception& e) {
    consoleLine("Cut " + std::to_string(size - cut) + " damaged bytes at offset " + std::to_string(cut) +
                "; they could not be kept (" + e.what() + ")");
    if (created) {
      try {
        ops_->unlink(setAsideTempPath_);  // a partial copy would pass for the whole
      } catch (...) {
      }
    }
    return {};
  }
  consoleLine("Cut " + std::to_string(size - cut) + " damaged bytes at offset " + std::to_string(cut) +
              "; they are kept in " + path);
  try {
    ops_->syncDirectory(directory_);
  } catch (const std::exception& e) {
    consoleLine("The folder of " + path + " could not be synced (" + e.what() + ")");
  }
  return path;
}

Task<void> StorageBackendVm::writeFrames(std::vector<FramePtr> frames, std::vector<uint8_t> bytes,
                                         std::function<void(bool)> resolve) {
  return sync_.syncWrite(
      [this, frames = std::move(frames), bytes = std::move(bytes), resolve = std::move(resolve)] {
        try {
          append(frames, bytes);
        } catch (...) {
          resolve(false);
          throw;
        }
        resolve(true);
      });
}

Task<void> StorageBackendVm::writeFramesEncodedOnWorker(std::vector<FramePtr> frames,
                                                        std::function<EncodedBatch()> encode,
                                                        std::function<void(bool)> resolve) {
  return sync_.syncWriteWaiting(
      [this, frames = std::move(frames), encode = std::move(encode), resolve = std::move(resolve)]() {
        return appendOnWorker(frames, encode, resolve);
      });
}

Task<void> StorageBackendVm::appendOnWorker(std::vector<FramePtr> frames,
                                            std::function<EncodedBatch()> encode,
                                            std::function<void(bool)> resolve) {
  std::exception_ptr error;
  try {
    Task<EncodedBatch> encoding = onWorker<EncodedBatch>(std::move(encode));
    auto batch = std::make_shared<EncodedBatch>(co_await std::move(encoding));  // a copy would stall the loop
    prepareAppend();
    // The descriptor stays this file's: a close or a compaction's switch waits for this turn.
    const uint64_t at = appendOffset_;
    // The frames, and so the texts spliced in, live until this turn ends.
    Task<bool> written = onWorker<bool>([ops = ops_, fd = writeFd_.fd(), batch, at] {
      uint64_t to = at;
      std::size_t from = 0;
      auto put = [&](const uint8_t* bytes, std::size_t count) {
        if (count == 0) return;
        ops->pwrite(fd, bytes, count, to);
        to += count;
      };
      for (const BinaryWriterImpl::Splice& splice : batch->splices) {
        put(batch->bytes.data() + from, splice.at - from);
        put(splice.data, splice.size);
        from = splice.at;
      }
      put(batch->bytes.data() + from, batch->bytes.size() - from);
      return true;
    });
    try {
      co_await written;
    } catch (...) {
      cutBackFailedAppend();
      throw;
    }
    std::vector<FramePtr> placed;
    placed.reserve(frames.size() + 1);
    if (batch->marker) placed.push_back(batch->marker);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i]->length = batch->lengths[i];
      placed.push_back(frames[i]);
    }
    placeAppended(placed);
    batch->marker.reset();
    dropOnWorker(batch);  // freeing a few hundred megabytes takes the loop a while too
  } catch (...) {
    error = std::current_exception();
  }
  resolve(!error);
  if (error) std::rethrow_exception(error);
}

void StorageBackendVm::prepareAppend() {
  if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
  if (tailDirty_) {
    ops_->truncate(writeFd_.fd(), appendOffset_);
    tailDirty_ = false;
  }
}

void StorageBackendVm::cutBackFailedAppend() {
  // Bytes that reached the file would load as frames the index has rolled back.
  try {
    ops_->truncate(writeFd_.fd(), appendOffset_);
  } catch (...) {
    tailDirty_ = true;
  }
}

void StorageBackendVm::placeAppended(const std::vector<FramePtr>& frames) {
  for (const auto& frame : frames) {
    frame->offset = static_cast<int64_t>(appendOffset_);
    appendOffset_ += *frame->length;
    unsyncedBytes_ += *frame->length;
  }
  if (recordingAppends_)
    appendedDuringCompaction_.insert(appendedDuringCompaction_.end(), frames.begin(), frames.end());
}

void StorageBackendVm::append(const std::vector<FramePtr>& frames, const std::vector<uint8_t>& bytes) {
  prepareAppend();
  try {
    ops_->pwrite(writeFd_.fd(), bytes.data(), bytes.size(), appendOffset_);
  } catch (...) {
    cutBackFailedAppend();
    throw;
  }
  placeAppended(frames);
}

Task<void> StorageBackendVm::flush() {
  return sync_.syncWriteAside([this]() -> Task<void> {
    if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
    if (recordingAppends_) flushedDuringCompaction_ = true;
    // The disk may take tens of milliseconds: the sync runs on a worker while the loop turns,
    // and writes go on beside it (the sync covers every write made before it). A compaction's
    // switch and the close wait for it, so the descriptor stays this file's until it ends.
    // While the disk has been quick, the loop waits a moment for it (see SyncPace).
    const bool directoryToo = directorySyncPending_;
    // It answers how long the data sync took, for the pace.
    std::function<std::chrono::nanoseconds()> sync = [ops = ops_, fd = writeFd_.fd(), directoryToo,
                                                      directory = directory_] {
      const auto start = std::chrono::steady_clock::now();
      ops->fdatasync(fd);
      const auto took = std::chrono::steady_clock::now() - start;
      // The new file is durable under its name only once the rename is.
      if (directoryToo) ops->syncDirectory(directory);
      return std::chrono::duration_cast<std::chrono::nanoseconds>(took);
    };
    const uint64_t unsynced = std::exchange(unsyncedBytes_, 0);
    const std::chrono::microseconds patience =
        directoryToo ? std::chrono::microseconds{0} : pace_.patience(unsynced);
    return afterSync(onWorkerWaitingAtMost<std::chrono::nanoseconds>(patience, std::move(sync)),
                     directoryToo);
  });
}

Task<void> StorageBackendVm::afterSync(Task<std::chrono::nanoseconds> synced, bool directoryToo) {
  pace_.took(co_await synced);
  if (directoryToo) directorySyncPending_ = false;
}

Task<void> StorageBackendVm::compactionIdle() const { return compaction_ ? compactionIdle_.task() : ready(); }

Task<void> StorageBackendVm::compact(std::vector<FramePtr> frames) {
  if (compaction_) co_return;
  Completer<void> idle;
  compactionIdle_ = idle;
  std::shared_ptr<CompactionCopy> copy;
  std::exception_ptr error;
  try {
    // After every append queued before it: those frames are part of the copy.
    co_await sync_.syncReadWrite([&] { copy = startCompaction(frames); });
    Completer<void> copied;
    copy->start([copied]() mutable { copied.complete(); });
    co_await copied.task();
    Completer<void> released;
    co_await sync_.syncReadWrite([&] { finishCompaction(*copy, frames, released); });
    // Appends go on into the new file while the worker lets go of the old one.
    co_await released.task();
    copy->finishRelease();
    // Only a directory sync that was made ends the debt: else the next flush makes it.
    directorySyncPending_ = false;
  } catch (...) {
    error = std::current_exception();
  }
  recordingAppends_ = false;
  compaction_ = nullptr;
  appendedDuringCompaction_.clear();
  idle.complete();
  if (error) std::rethrow_exception(error);
}

std::shared_ptr<CompactionCopy> StorageBackendVm::startCompaction(std::vector<FramePtr>& frames) {
  if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
  // Frames not yet written (offset -1) are appended later, and copied with the tail.
  std::erase_if(frames, [](const FramePtr& f) { return f->offset < 0; });
  std::sort(frames.begin(), frames.end(),
            [](const FramePtr& a, const FramePtr& b) { return a->offset < b->offset; });
  // A frame both live and held by a pending write's undo is copied once.
  frames.erase(std::unique(frames.begin(), frames.end(),
                           [](const FramePtr& a, const FramePtr& b) { return a->offset == b->offset; }),
               frames.end());
  std::vector<CompactionCopy::Range> ranges;
  ranges.reserve(frames.size());
  for (const auto& f : frames) ranges.push_back({static_cast<uint64_t>(f->offset), *f->length});
  compaction_ = std::make_shared<CompactionCopy>(*ops_, readFd_.fd(), compactionPath_, std::move(ranges));
  copiedUpTo_ = appendOffset_;
  appendedDuringCompaction_.clear();
  recordingAppends_ = true;
  flushedDuringCompaction_ = false;
  return compaction_;
}

void StorageBackendVm::finishCompaction(CompactionCopy& copy, const std::vector<FramePtr>& frames,
                                        Completer<void> released) {
  copy.finish();  // rethrows a failed copy: the data file was never touched
  if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
  FileHandle& out = copy.output();

  // What was appended while the worker copied goes after the copy, byte for byte: frames the
  // copy holds may have been replaced or deleted meanwhile, so deletions must come along.
  uint64_t tail = appendOffset_ - copiedUpTo_;
  if (tail > 0) {
    std::vector<uint8_t> block(static_cast<std::size_t>(std::min<uint64_t>(tail, 1 << 20)));
    for (uint64_t done = 0; done < tail;) {
      std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(block.size(), tail - done));
      if (ops_->pread(readFd_.fd(), block.data(), n, copiedUpTo_ + done) != n) {
        throw QuarnError("Could not compact box: Unexpected EOF.");
      }
      ops_->pwrite(out.fd(), block.data(), n, copy.written() + done);
      done += n;
    }
    // A flush promised these bytes were durable: so must they be under the new name.
    if (flushedDuringCompaction_) ops_->fdatasync(out.fd());
  }
  out.close();

  ops_->rename(compactionPath_, dataPath_);
  // From here the data file is the new one: offsets must describe it, whatever fails next.
  uint64_t running = 0;
  for (const auto& frame : frames) {
    frame->offset = static_cast<int64_t>(running);
    running += *frame->length;
  }
  int64_t shift = static_cast<int64_t>(running) - static_cast<int64_t>(copiedUpTo_);
  for (const auto& frame : appendedDuringCompaction_) frame->offset += shift;
  appendOffset_ = running + tail;
  tailDirty_ = false;
  recordingAppends_ = false;
  std::vector<FileHandle> old;
  old.push_back(std::move(readFd_));
  old.push_back(std::move(writeFd_));
  try {
    openHandles();
  } catch (...) {
    // Without handles on the new file the box cannot go on: release everything so that the
    // box is clearly closed rather than half-open.
    try {
      closeNow();
    } catch (...) {
    }
    throw;
  }
  // Closing the replaced file (its blocks are freed then) and syncing the directory take
  // long for a large box: the worker does both, while appends go to the new file.
  directorySyncPending_ = true;
  copy.release(std::move(old), directory_, [released]() mutable { released.complete(); });
}

Task<void> StorageBackendVm::close() {
  return sync_.syncReadWrite([this] { closeNow(); });
}

void StorageBackendVm::closeNow() {
  std::exception_ptr first;
  auto step = [&](auto&& fn) {
    try {
      fn();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  step([&] { readFd_.close(); });
  step([&] { writeFd_.close(); });
  if (holdsLock_) {
    // Removed while still locked: nobody can lock the old file and believe it is the box's.
    step([&] { ops_->unlink(lockPath_); });
    holdsLock_ = false;
  }
  step([&] { lockFd_.close(); });
  if (first) std::rethrow_exception(first);
}

}  // namespace till
