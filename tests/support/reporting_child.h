#pragma once
// A forked child that reports to its parent through a pipe. start() forks; the child closes
// the pipe's read end and runs the body with the write end, the body ending the child with
// _exit; the parent closes the write end and reads the reports from reportFd(). start()
// asserts, so call it inside ASSERT_NO_FATAL_FAILURE.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>

namespace till::test {

class ReportingChild {
 public:
  void start(const std::function<void(int reportFd)>& body) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(fds[0]);
      body(fds[1]);
      _exit(127);  // a body that forgot to end the child
    }
    close(fds[1]);
    reportFd_ = fds[0];
  }
  pid_t pid() const { return pid_; }
  int reportFd() const { return reportFd_; }

 private:
  pid_t pid_ = -1;
  int reportFd_ = -1;
};

}  // namespace till::test
