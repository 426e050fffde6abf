#pragma once
// What the benchmarks share: a scratch folder, running the loop until a task or a condition is
// done, and milliseconds between two moments.

#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/async/task.h"

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "bench") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the loop until the task is done, as the application's loop would, and gives its result.
template <class T>
T finish(const till::Task<T>& task) {
  while (!task.done()) g_main_context_iteration(nullptr, TRUE);
  return task.result();
}

// Runs the loop until `done` holds.
inline void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Runs the loop for `millis`: what falls due meanwhile (timers, frames) runs.
inline void runFor(int millis) {
  bool over = false;
  g_timeout_add(
      static_cast<guint>(millis),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &over);
  runUntil([&] { return over; });
}

inline double ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
