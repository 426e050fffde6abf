#pragma once
// Runs tillfront from a bundle as a separate process and collects what it printed.

#include <gio/gio.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace till::test {

class ShellProcess {
 public:
  ShellProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& cwd,
               const std::vector<std::pair<std::string, std::string>>& environment = {});
  ~ShellProcess();  // kills the process if it still runs
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  int pid() const { return pid_; }
  // Waits (real time, up to 10 s) for the exit; returns the exit status (-1 when killed).
  int wait();
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  // The values of the "key:value" lines of the output, in order.
  std::vector<std::string> values(const std::string& key) const;
  std::string value(const std::string& key) const;

 private:
  GSubprocess* process_ = nullptr;
  int pid_ = 0;
  bool finished_ = false;
  int status_ = -1;
  std::string out_, err_;
};

// A copy of the built bundle in dir/bundle; with a stub, its libtillcore.so is the stub.
std::string copyBundle(const std::string& dir, const char* stubLibrary = nullptr);

}  // namespace till::test
