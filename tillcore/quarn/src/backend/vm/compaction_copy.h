#pragma once
// CompactionCopy: the part of a compaction that runs on the worker thread. It copies given
// byte ranges of the data file (whole frames, checked against their length fields) into a
// fresh compaction file and syncs it; after the loop's rename it lets go of the old file and
// syncs the directory. It gets plain offsets, lengths and descriptors, never a frame or the
// key index, and hands each outcome back to the main loop.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

  // ranges sorted by offset. The data file's descriptor must stay open until copied runs.
  CompactionCopy(FileOps& ops, int dataFd, std::string outPath, std::vector<Range> ranges);
  CompactionCopy(const CompactionCopy&) = delete;
  CompactionCopy& operator=(const CompactionCopy&) = delete;
  ~CompactionCopy();  // lets the thread end and waits for it

  // Starts the thread; copied runs on the main loop once the copy has ended, well or not.
  void start(std::function<void()> copied);
  // After copied: rethrows the copy's failure.
  void finish();
  // After the rename: the thread closes the old data file's handles (the last close of a
  // large replaced file frees its blocks, which takes a while) and syncs the directory, then
  // released runs on the main loop. Without this call the thread ends doing nothing.
  void release(std::vector<FileHandle> oldHandles, std::string directory, std::function<void()> released);
  // After released: rethrows a failure of that work.
  void finishRelease();

  // After finish(): the synced compaction file, open for writing, and its length.
  FileHandle& output() { return out_; }
  uint64_t written() const { return written_; }

 private:
  void run();
  void copy();
  void releaseOld();

  FileOps& ops_;
  int dataFd_;
  std::string outPath_;
  std::vector<Range> ranges_;
  std::function<void()> copied_;
  std::thread thread_;
  // Written by the thread before it posts copied, read on the loop after.
  FileHandle out_;
  uint64_t written_ = 0;
  std::exception_ptr error_;
  // Handed over by the loop after the rename, under lock_.
  std::mutex lock_;
  std::condition_variable wake_;
  bool handedOver_ = false;
  bool abandoned_ = false;
  std::vector<FileHandle> oldHandles_;
  std::string directory_;
  std::function<void()> released_;
  std::exception_ptr releaseError_;
};

}  // namespace till
