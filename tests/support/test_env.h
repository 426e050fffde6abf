#pragma once
// What the suites share: temporary folders, a sandboxed documents directory, running the
// main loop until something holds, and the fixtures folder.

#include <chrono>
#include <functional>
#include <string>

#include "platform/async/task.h"

namespace till::test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points XDG_CONFIG_HOME at a temporary folder whose user-dirs.dirs names a temporary
// documents folder, so nothing touches the real home. Restores the old value when destroyed.
class DocumentsSandbox {
 public:
  DocumentsSandbox();
  ~DocumentsSandbox();
  const std::string& documents() const { return documents_; }
  const std::string& config() const { return config_; }

 private:
  TempDir root_;
  std::string documents_;
  std::string config_;
  std::string oldConfig_;
  bool hadConfig_ = false;
};

// Iterates the main loop until pred() holds or the time (real) runs out; true when it held.
bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the loop until the task finished, then returns its value (or rethrows its failure).
template <class T>
T await(const Task<T>& task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (!runUntil([&] { return task.done(); }, limit)) throw std::runtime_error("task did not finish in time");
  return task.result();
}

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The path of a file in tests/fixtures.
std::string fixture(const std::string& name);
// Base64url without padding, as token issuers write it (tests make tokens with it).
std::string base64Url(const std::string& bytes);

}  // namespace till::test
