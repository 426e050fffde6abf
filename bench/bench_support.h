#pragma once
// What the benchmarks share: a scratch folder, a sandboxed documents folder, running the loop
// until a task or a condition is done, times between two moments, the median of runs and the
// process's memory figures.

#include <glib.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/task.h"

// One frame at 60 Hz: what the page benchmarks' "frame_ratio" figures divide by.
inline constexpr double kFrameMs = 16.7;

// A load on the machine made by the benchmark itself: one helper process per core, each
// spinning until the load ends (or the benchmark dies), so a figure "under a load of N" can
// be shown on an otherwise idle machine. Off unless asked for: the machine may be shared.
class MachineLoad {
 public:
  explicit MachineLoad(long helpers) {
    for (long i = 0; i < helpers; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) helpers_.push_back(pid);
    }
  }
  ~MachineLoad() {
    for (pid_t pid : helpers_) kill(pid, SIGKILL);
    for (pid_t pid : helpers_) waitpid(pid, nullptr, 0);
  }
  MachineLoad(const MachineLoad&) = delete;
  MachineLoad& operator=(const MachineLoad&) = delete;
  std::size_t helpers() const { return helpers_.size(); }

  // BENCH_LOAD=1 asks for one helper per core; anything else (or nothing) for none.
  static long askedHelpers() {
    const char* asked = std::getenv("BENCH_LOAD");
    return asked && std::string(asked) == "1" ? sysconf(_SC_NPROCESSORS_ONLN) : 0;
  }

 private:
  std::vector<pid_t> helpers_;
};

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

// Points XDG_CONFIG_HOME at `root`/config, whose user-dirs.dirs names `root`/Documents, so the
// settings and the record store stay in the scratch folder.
inline void sandboxDocuments(const std::string& root) {
  std::filesystem::create_directories(root + "/Documents");
  std::filesystem::create_directories(root + "/config");
  {
    FILE* out = std::fopen((root + "/config/user-dirs.dirs").c_str(), "w");
    std::fprintf(out, "XDG_DOCUMENTS_DIR=\"%s/Documents\"\n", root.c_str());
    std::fclose(out);
  }
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  g_reload_user_special_dirs_cache();
}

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

// Seconds from `start` to now, as a manual-time iteration reports them.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it is not there.
inline std::uint64_t statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field + ":")) continue;
    const std::size_t digits = line.find_first_of("0123456789");
    std::uint64_t kb = 0;
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), kb);
    return kb;
  }
  return 0;
}

// The bytes the allocator has handed out and not yet taken back (small blocks and mapped ones).
inline std::uint64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
