#pragma once
// Shared helpers of the record-store suite: hex byte vectors, an engine over a temporary
// directory with the console captured, and a file-operations seam that fails on demand.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/loop.h"
#include "quarn/quarn.h"
#include "quarn/src/io/file_ops.h"
#include "support/console_capture.h"
#include "support/test_env.h"

namespace till::test {

using Bytes = std::vector<uint8_t>;

// "0D 00 0a" -> bytes; blanks are ignored.
Bytes hex(const std::string& text);
std::string toHex(const Bytes& bytes);
Bytes fileBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes concat(std::initializer_list<Bytes> parts);

// One frame as the writer encodes it, with the engine's adapters.
Bytes encodeFrame(const Frame& frame);
Bytes encodeValue(const QuarnValue& value);
QuarnValue decodeValue(const Bytes& bytes);

// File operations that count calls and fail when a rule says so. A rule gets the call's
// name ("open", "pwrite", "rename", "truncate", "fsync", ...) and its path (or "" for calls
// on descriptors) and returns true to fail it with the given errno.
class FaultyFileOps : public FileOps {
 public:
  using Rule = std::function<bool(const std::string& call, const std::string& path)>;
  void failWhen(Rule rule, int error = 28 /* ENOSPC */) {
    std::lock_guard<std::recursive_mutex> held(lock);
    rule_ = std::move(rule);
    errno_ = error;
  }
  void heal() {
    std::lock_guard<std::recursive_mutex> held(lock);
    rule_ = nullptr;
  }
  // Calls the rule matches wait, on the thread that made them, until release() (which also
  // drops the rule). Only ever hold a worker (a compaction's, or a flush's sync; see
  // onWorker): a held loop could never release itself.
  void holdWhen(Rule rule);
  void release();
  bool holding() const { return holding_; }
  // True on any thread but the one that made this object (the loop's).
  bool onWorker() const { return std::this_thread::get_id() != loopThread_; }
  // A failing pwrite first writes this many bytes of its block (a torn write).
  std::size_t partialBytes = 0;
  std::vector<std::string> calls;  // "name path" of every call, in order
  // Compaction copies on a worker thread: calls and rules are checked under this lock.
  std::recursive_mutex lock;

  int open(const std::string& path, int flags, mode_t mode) override;
  void close(int fd) override;
  void pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) override;
  void truncate(int fd, uint64_t length) override;
  void fsync(int fd) override;
  void fdatasync(int fd) override;
  void rename(const std::string& from, const std::string& to) override;
  void unlink(const std::string& path) override;
  void syncDirectory(const std::string& path) override;

 private:
  void check(const std::string& call, const std::string& path);
  Rule rule_;
  int errno_ = 28;
  std::thread::id loopThread_ = std::this_thread::get_id();
  std::mutex gateLock_;
  std::condition_variable gate_;
  Rule holdRule_;
  int releases_ = 0;
  std::atomic<bool> holding_ = false;
};

// An engine of its own over a fresh directory; console lines are collected.
class QuarnTest : public ::testing::Test {
 protected:
  QuarnTest();
  ~QuarnTest() override;

  std::shared_ptr<BoxImpl> open(const std::string& name = "MyBox");
  // Reopens the box on a fresh engine (as the next run would).
  std::shared_ptr<BoxImpl> reopen(const std::string& name = "MyBox");
  void closeBox(const std::shared_ptr<BoxImpl>& box) { await(box->close()); }
  std::string dataPath() const { return dir.file("mybox.quarn"); }
  int countLines(const std::string& line) const;
  // The files that keep the bytes of tail repairs, oldest name first.
  std::vector<std::string> setAsideFiles() const;

  TempDir dir;
  std::shared_ptr<FaultyFileOps> ops = std::make_shared<FaultyFileOps>();
  std::unique_ptr<QuarnImpl> engine;
  test::ConsoleCapture console;
};

// The failure text of a task, or "succeeded".
template <class T>
std::string messageOf(const Task<T>& task) {
  try {
    await(task);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "succeeded";
}

}  // namespace till::test
