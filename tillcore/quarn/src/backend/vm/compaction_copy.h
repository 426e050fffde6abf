#pragma once
// CompactionCopy: the part of a compaction that runs on the worker thread. It copies given
// byte ranges of the data file (whole frames, checked against their length fields) into a
// fresh compaction file and syncs it. It gets plain offsets and lengths, never a frame or the
// key index, and hands its outcome back to the main loop.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarn/src/io/file_ops.h"

namespace till {

class CompactionCopy {
 public:
  struct Range {
    uint64_t offset;
    uint32_t length;
  };

  // ranges sorted by offset. The data file's descriptor must stay open until done runs.
  CompactionCopy(FileOps& ops, int dataFd, std::string outPath, std::vector<Range> ranges);
  CompactionCopy(const CompactionCopy&) = delete;
  CompactionCopy& operator=(const CompactionCopy&) = delete;
  ~CompactionCopy();  // waits for the thread

  // Starts the thread; done runs on the main loop once the copy has ended, well or not.
  void start(std::function<void()> done);
  // After done: the thread has ended. Rethrows the copy's failure.
  void finish();

  // After finish(): the synced compaction file, open for writing, and its length.
  FileHandle& output() { return out_; }
  uint64_t written() const { return written_; }

 private:
  void run();

  FileOps& ops_;
  int dataFd_;
  std::string outPath_;
  std::vector<Range> ranges_;
  std::function<void()> done_;
  std::thread thread_;
  // Written by the thread before it posts done, read on the loop after.
  FileHandle out_;
  uint64_t written_ = 0;
  std::exception_ptr error_;
};

}  // namespace till
