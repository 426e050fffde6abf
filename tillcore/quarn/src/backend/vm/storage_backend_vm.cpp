#include "quarn/src/backend/vm/storage_backend_vm.h"

#include <fcntl.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/async/clock.h"
#include "platform/console.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/frame_helper.h"
#include "quarn/src/box/keystore.h"
#include "quarn/src/io/buffered_file.h"
#include "quarn/src/registry/type_registry_impl.h"
#include "quarn/src/util/quarn_error.h"

namespace till {
namespace {

QuarnError eof() { return QuarnError("Could not compact box: Unexpected EOF."); }

}  // namespace

StorageBackendVm::StorageBackendVm(std::shared_ptr<FileOps> ops, std::string directory, std::string name)
    : ops_(std::move(ops)),
      directory_(std::move(directory)),
      dataPath_(directory_ + "/" + name + format::kDataExtension),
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
  if (ops_->exists(dataPath_)) {
    if (ops_->exists(compactionPath_)) ops_->unlink(compactionPath_);
  } else if (ops_->exists(compactionPath_)) {
    consoleLine("Restoring compacted file.");
    ops_->rename(compactionPath_, dataPath_);
  } else {
    FileHandle created(ops_.get(), ops_->open(dataPath_, O_WRONLY | O_CREAT));
    created.close();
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
  // stop the box from opening.
  std::string path;
  bool created = false;
  try {
    std::string stem = dataPath_ + format::kDamagedSuffix + "-" + std::to_string(cut) + "-" +
                       std::to_string(clock().nowMs());
    FileHandle out;
    for (int attempt = 1; !out.isOpen(); ++attempt) {
      path = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
      try {
        out = FileHandle(ops_.get(), ops_->open(path, O_WRONLY | O_CREAT | O_EXCL));
      } catch (const std::system_error& e) {
        // Only an earlier set-aside file of that name gives way to a new name.
        std::error_code ignored;
        if (e.code() != std::errc::file_exists || !std::filesystem::is_regular_file(path, ignored)) throw;
      }
    }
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
  } catch (const std::exception& e) {
    consoleLine("Cut " + std::to_string(size - cut) + " damaged bytes at offset " + std::to_string(cut) +
                "; they could not be kept (" + e.what() + ")");
    if (created) {
      try {
        ops_->unlink(path);  // a partial copy would pass for the whole
      } catch (...) {
      }
    }
    return {};
  }
  consoleLine("Cut " + std::to_string(size - cut) + " damaged bytes at offset " + std::to_string(cut) +
              "; they are kept in " + path);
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

void StorageBackendVm::append(const std::vector<FramePtr>& frames, const std::vector<uint8_t>& bytes) {
  if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
  if (tailDirty_) {
    ops_->truncate(writeFd_.fd(), appendOffset_);
    tailDirty_ = false;
  }
  try {
    ops_->pwrite(writeFd_.fd(), bytes.data(), bytes.size(), appendOffset_);
  } catch (...) {
    // Bytes that reached the file would load as frames the index has rolled back.
    try {
      ops_->truncate(writeFd_.fd(), appendOffset_);
    } catch (...) {
      tailDirty_ = true;
    }
    throw;
  }
  for (const auto& frame : frames) {
    frame->offset = static_cast<int64_t>(appendOffset_);
    appendOffset_ += *frame->length;
  }
}

Task<void> StorageBackendVm::flush() {
  return sync_.syncWrite([this] {
    if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
    ops_->fdatasync(writeFd_.fd());
  });
}

Task<void> StorageBackendVm::compact(std::vector<FramePtr> frames) {
  if (compactionPending_) return ready();
  compactionPending_ = true;
  return sync_.syncReadWrite([this, frames = std::move(frames)]() mutable {
    try {
      compactNow(std::move(frames));
    } catch (...) {
      // Tried again at the next compaction check.
      compactionPending_ = false;
      throw;
    }
    compactionPending_ = false;
  });
}

void StorageBackendVm::compactNow(std::vector<FramePtr> frames) {
  if (!writeFd_.isOpen()) throw QuarnError("Box has already been closed.");
  FileHandle out(ops_.get(), ops_->open(compactionPath_, O_WRONLY | O_CREAT | O_TRUNC));

  // Frames not yet written (offset -1) would be appended after this task, to the new file.
  std::erase_if(frames, [](const FramePtr& f) { return f->offset < 0; });
  std::stable_sort(frames.begin(), frames.end(),
                   [](const FramePtr& a, const FramePtr& b) { return a->offset < b->offset; });

  BufferedFileReader reader(*ops_, readFd_.fd(), readBuffer_, format::kCompactionBufferBytes);
  BufferedFileWriter writer(*ops_, out.fd(), writeBuffer_, format::kCompactionBufferBytes);
  for (const auto& frame : frames) {
    uint64_t offset = static_cast<uint64_t>(frame->offset);
    uint32_t length = *frame->length;
    if (offset < reader.offset()) {
      throw QuarnError("Could not compact box: frames overlap at offset " + std::to_string(offset) + ".");
    }
    reader.seek(offset);
    if (reader.remaining() < length && reader.loadBytes(length) < length) throw eof();
    const uint8_t* bytes = reader.viewBytes(length);
    // Never copy bytes that are not the frame the index describes.
    uint32_t stored =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    if (stored != length) {
      throw QuarnError("Could not compact box: the frame at offset " + std::to_string(offset) +
                       " does not match the index.");
    }
    writer.write(bytes, length);
  }
  writer.flush();
  // A huge frame grew the buffers: do not keep that memory for the rest of the run.
  if (readBuffer_.size() > format::kCompactionBufferBytes) readBuffer_ = {};
  if (writeBuffer_.capacity() > 2 * format::kCompactionBufferBytes) writeBuffer_ = {};
  // The copy must be on disk before its name replaces the data file.
  ops_->fsync(out.fd());
  out.close();

  ops_->rename(compactionPath_, dataPath_);
  // From here the data file is the new one: offsets must describe it, whatever fails next.
  uint64_t running = 0;
  for (const auto& frame : frames) {
    frame->offset = static_cast<int64_t>(running);
    running += *frame->length;
  }
  appendOffset_ = running;
  tailDirty_ = false;
  try {
    readFd_.close();
    writeFd_.close();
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
  ops_->syncDirectory(directory_);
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
