/*
 * Starts a program with its output and error streams piped, then collects its exit status and
 * text. The constructor spawns the child, and wait() fills the stored output that values() and
 * value() parse, so lookups made before wait() find nothing. Separately, copyBundle() prepares a
 * directory to run from, optionally with one library swapped.
 */
#include "shell_process.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "support/test_env.h"

namespace till::test {

ShellProcess::ShellProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& cwd,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  g_subprocess_launcher_set_cwd(launcher, cwd.c_str());
  // The accessibility bridge would only add noise on stderr here.
  g_subprocess_launcher_setenv(launcher, "NO_AT_BRIDGE", "1", TRUE);
  // Applied after the default above with overwrite on, so a caller's pair can replace NO_AT_BRIDGE
  // or an inherited variable.
  for (const auto& [name, value] : environment)
    g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  // Holds borrowed pointers into program and arguments, which outlive the spawn call; the list
  // must end in a null pointer.
  std::vector<const char*> argv{program.c_str()};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!process_) {
    std::string message = error ? error->message : "spawn failed";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  pid_ = std::atoi(g_subprocess_get_identifier(process_));
}

ShellProcess::~ShellProcess() {
  if (!finished_) {
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
  }
  g_object_unref(process_);
}

int ShellProcess::wait() {
  if (finished_) return status_;
  struct Result {
    bool done = false;
    char* out = nullptr;
    char* err = nullptr;
  } result;
  // Reads both pipes until they close, so a child that prints a lot can't block on a full pipe.
  g_subprocess_communicate_utf8_async(
      process_, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &r->out, &r->err, nullptr);
        r->done = true;
      },
      &result);
  // On timeout the child is killed, which lets the pending read finish with whatever was printed
  // so far.
  if (!runUntil([&] { return result.done; }, std::chrono::seconds(10))) {
    g_subprocess_force_exit(process_);
    runUntil([&] { return result.done; }, std::chrono::seconds(5));
  }
  out_ = result.out ? result.out : "";
  err_ = result.err ? result.err : "";
  g_free(result.out);
  g_free(result.err);
  g_subprocess_wait(process_, nullptr, nullptr);
  finished_ = true;
  status_ = g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1;
  return status_;
}

std::vector<std::string> ShellProcess::values(const std::string& key) const {
  std::vector<std::string> out;
  std::istringstream lines(out_);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon is part of the match: key "arg" takes "two words" from "arg:two words" but skips
    // "argc:3".
    if (line.rfind(key + ":", 0) == 0) out.push_back(line.substr(key.size() + 1));
  }
  return out;
}

std::string ShellProcess::value(const std::string& key) const {
  auto all = values(key);
  return all.empty() ? std::string("(absent)") : all.front();
}

std::string copyBundle(const std::string& dir, const char* stubLibrary) {
  namespace fs = std::filesystem;
  const char* built = std::getenv("TILL_BUNDLE");
  if (!built) throw std::runtime_error("TILL_BUNDLE is not set (run the suite through ctest)");
  std::string target = dir + "/bundle";
  fs::copy(built, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The copied bundle already holds this library, so without overwrite_existing copy_file would
  // throw.
  if (stubLibrary)
    fs::copy_file(stubLibrary, target + "/lib/libtillcore.so", fs::copy_options::overwrite_existing);
  return target;
}

}  // namespace till::test
