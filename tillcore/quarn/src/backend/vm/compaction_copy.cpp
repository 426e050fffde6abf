/*
 * Copies the listed frames of a box file into a new file on a worker thread, which later also
 * closes the old handles and syncs the directory. The owner calls start, then finish once the
 * copied callback has run, then release, and finishRelease after the released callback. Both
 * callbacks arrive on the GLib main loop. Exceptions on the worker are stored and rethrown by the
 * two finish calls.
 */
#include "quarn/src/backend/vm/compaction_copy.h"

#include <fcntl.h>
#include <glib.h>

#include <algorithm>
#include <string>

#include "platform/async/safe_call.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/io/buffered_file.h"
#include "quarn/src/util/quarn_error.h"

namespace till {

namespace {

// g_idle_add is the one GLib call made from the worker; it is safe from any thread.
void postToLoop(std::function<void()> fn) {
  auto* posted = new std::function<void()>(std::move(fn));
  // The heap copy outlives this call. The source runs once, and GLib then calls the destroy
  // function that deletes it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        safeCall("Compaction", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      posted, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Never copy bytes that are not the frame the index describes.
void checkLength(const uint8_t* bytes, const CompactionCopy::Range& range) {
  // A frame starts with its own length, little-endian, counting these four bytes too: 2C 01 00 00
  // means 300.
  uint32_t stored =
      uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  if (stored != range.length) {
    throw QuarnError("Could not compact box: the frame at offset " + std::to_string(range.offset) +
                     " does not match the index.");
  }
}

}  // namespace

CompactionCopy::CompactionCopy(FileOps& ops, int dataFd, std::string outPath, std::vector<Range> ranges)
    : ops_(ops), dataFd_(dataFd), outPath_(std::move(outPath)), ranges_(std::move(ranges)) {}

CompactionCopy::~CompactionCopy() {
  {
    std::lock_guard<std::mutex> held(lock_);
    // Set under the lock so that the worker cannot miss it between testing its condition and going
    // to sleep. The join still waits for a running copy to end, as the copy does not look at this
    // flag.
    abandoned_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CompactionCopy::start(std::function<void()> copied) {
  copied_ = std::move(copied);
  thread_ = std::thread([this] { run(); });
}

void CompactionCopy::finish() {
  // Read without the lock, so call this only after the copied callback, which is posted once the
  // copy has ended.
  if (error_) std::rethrow_exception(error_);
}

void CompactionCopy::release(std::vector<FileHandle> oldHandles, std::string directory,
                             std::function<void()> released) {
  {
    std::lock_guard<std::mutex> held(lock_);
    oldHandles_ = std::move(oldHandles);
    directory_ = std::move(directory);
    released_ = std::move(released);
    handedOver_ = true;
  }
  wake_.notify_all();
}

void CompactionCopy::finishRelease() {
  if (releaseError_) std::rethrow_exception(releaseError_);
}

void CompactionCopy::run() {
  copy();
  // Posted after a failed copy too; the owner learns of the failure from finish().
  postToLoop(std::move(copied_));
  std::unique_lock<std::mutex> held(lock_);
  // The condition also covers a release() that came before this wait. If the object is abandoned
  // without one, the thread ends and the released callback is not posted.
  wake_.wait(held, [this] { return handedOver_ || abandoned_; });
  if (!handedOver_) return;
  held.unlock();
  releaseOld();
  postToLoop(std::move(released_));
}

void CompactionCopy::releaseOld() {
  try {
    for (FileHandle& h : oldHandles_) h.close();
    oldHandles_.clear();
    // The rename must be on disk before the old file's blocks can be trusted to be gone.
    ops_.syncDirectory(directory_);
  } catch (...) {
    releaseError_ = std::current_exception();
  }
}

void CompactionCopy::copy() {
  try {
    out_ = FileHandle(&ops_, ops_.open(outPath_, O_WRONLY | O_CREAT | O_TRUNC));
    std::vector<uint8_t> readBuffer, writeBuffer;
    BufferedFileReader reader(ops_, dataFd_, readBuffer, format::kCompactionBufferBytes);
    BufferedFileWriter writer(ops_, out_.fd(), writeBuffer, format::kCompactionBufferBytes);
    for (const Range& range : ranges_) {
      // Ranges must come in ascending order, as the reader only moves forward: after a frame
      // covering 0 to 99, one at offset 80 is refused.
      if (range.offset < reader.offset()) {
        throw QuarnError("Could not compact box: frames overlap at offset " + std::to_string(range.offset) +
                         ".");
      }
      if (range.length > format::kCompactionBufferBytes) {
        // A large frame (the catalogue) streams through in pieces: no buffer of its size.
        std::vector<uint8_t> piece(format::kCompactionBufferBytes);
        for (uint64_t done = 0; done < range.length;) {
          std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(piece.size(), range.length - done));
          if (ops_.pread(dataFd_, piece.data(), n, range.offset + done) < n) {
            throw QuarnError("Could not compact box: Unexpected EOF.");
          }
          // The length prefix lies in the first piece, so a mismatch stops the copy before any of
          // this frame is written.
          if (done == 0) checkLength(piece.data(), range);
          writer.write(piece.data(), n);
          done += n;
        }
        // pread left the buffered reader where it was, so it is moved past the frame by hand.
        reader.seek(range.offset + range.length);
        continue;
      }
      reader.seek(range.offset);
      // Loads only when the buffer does not already hold the whole frame, so small neighbouring
      // frames share one read.
      if (reader.remaining() < range.length && reader.loadBytes(range.length) < range.length) {
        throw QuarnError("Could not compact box: Unexpected EOF.");
      }
      const uint8_t* bytes = reader.viewBytes(range.length);
      checkLength(bytes, range);
      writer.write(bytes, range.length);
    }
    // Buffered bytes must reach the file before the size is taken and the file is synced.
    writer.flush();
    written_ = writer.written();
    // The copy must be on disk before its name can replace the data file.
    ops_.fsync(out_.fd());
  } catch (...) {
    error_ = std::current_exception();
  }
}

}  // namespace till
