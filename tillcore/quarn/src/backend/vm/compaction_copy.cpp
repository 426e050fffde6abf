#include "quarn/src/backend/vm/compaction_copy.h"

#include <fcntl.h>
#include <glib.h>

#include <string>

#include "platform/async/safe_call.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/io/buffered_file.h"
#include "quarn/src/util/quarn_error.h"

namespace till {

CompactionCopy::CompactionCopy(FileOps& ops, int dataFd, std::string outPath, std::vector<Range> ranges)
    : ops_(ops), dataFd_(dataFd), outPath_(std::move(outPath)), ranges_(std::move(ranges)) {}

CompactionCopy::~CompactionCopy() {
  if (thread_.joinable()) thread_.join();
}

void CompactionCopy::start(std::function<void()> done) {
  done_ = std::move(done);
  thread_ = std::thread([this] { run(); });
}

void CompactionCopy::finish() {
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
}

void CompactionCopy::run() {
  try {
    out_ = FileHandle(&ops_, ops_.open(outPath_, O_WRONLY | O_CREAT | O_TRUNC));
    std::vector<uint8_t> readBuffer, writeBuffer;
    BufferedFileReader reader(ops_, dataFd_, readBuffer, format::kCompactionBufferBytes);
    BufferedFileWriter writer(ops_, out_.fd(), writeBuffer, format::kCompactionBufferBytes);
    for (const Range& range : ranges_) {
      if (range.offset < reader.offset()) {
        throw QuarnError("Could not compact box: frames overlap at offset " + std::to_string(range.offset) +
                         ".");
      }
      reader.seek(range.offset);
      if (reader.remaining() < range.length && reader.loadBytes(range.length) < range.length) {
        throw QuarnError("Could not compact box: Unexpected EOF.");
      }
      const uint8_t* bytes = reader.viewBytes(range.length);
      // Never copy bytes that are not the frame the index describes.
      uint32_t stored =
          uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
      if (stored != range.length) {
        throw QuarnError("Could not compact box: the frame at offset " + std::to_string(range.offset) +
                         " does not match the index.");
      }
      writer.write(bytes, range.length);
    }
    writer.flush();
    written_ = writer.written();
    // The copy must be on disk before its name can replace the data file.
    ops_.fsync(out_.fd());
  } catch (...) {
    error_ = std::current_exception();
  }
  // The loop takes it from here. g_idle_add is the one GLib call made from this thread; it
  // is safe from any thread.
  auto* done = new std::function<void()>(std::move(done_));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        safeCall("Compaction", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      done, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace till
