#pragma once
// A limit on the size of the files this process writes (RLIMIT_FSIZE), with SIGXFSZ ignored,
// so a write past it fails with EFBIG instead of ending the process. set() asserts (call it
// inside ASSERT_NO_FATAL_FAILURE); lift(), or the end of the object, puts back the old limit
// and the old signal handler.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace till::test {

class FileSizeLimit {
 public:
  FileSizeLimit() = default;
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void set(rlim_t bytes) {
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    set_ = true;
    rlimit small = old_;
    small.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  void lift() {
    if (!set_) return;
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
    set_ = false;
  }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace till::test
