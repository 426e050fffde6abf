/*
 * Gives tests a private piece of the file system and a bounded way to run the main loop. The
 * documents sandbox builds its folders inside a temporary folder and redirects GLib to them
 * through the environment, which the whole process shares, so two sandboxes must end in the
 * reverse order of their creation.
 */
#include "support/test_env.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/async/loop.h"

namespace till::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tilltest-XXXXXX").string();
  // g_mkdtemp replaces the X characters in place, so afterwards the pattern holds the real folder
  // name.
  if (!g_mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, as a destructor must not
  // throw.
  std::filesystem::remove_all(path_, ec);
}

DocumentsSandbox::DocumentsSandbox() {
  documents_ = root_.file("Documents");
  config_ = root_.file("config");
  std::filesystem::create_directories(documents_);
  std::filesystem::create_directories(config_);
  writeFile(config_ + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + documents_ + "\"\n");
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    hadConfig_ = true;
    oldConfig_ = old;
  }
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  // GLib caches the special folders; without a reload it could keep answering with the folder it
  // read earlier.
  g_reload_user_special_dirs_cache();
}

DocumentsSandbox::~DocumentsSandbox() {
  // The variable is restored before root_ is destroyed, since members go after this body, so it
  // does not name a deleted folder.
  if (hadConfig_) {
    setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  g_reload_user_special_dirs_cache();
}

bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  GMainContext* context = g_main_context_default();
  // The predicate is tested before the time, so one that already holds succeeds even with a limit
  // of zero.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The iteration does not block, or an idle loop could sleep past the limit; the short pause
    // avoids spinning.
    if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

std::string fixture(const std::string& name) {
  const char* dir = std::getenv("TILL_FIXTURES");
  return std::string(dir ? dir : "tests/fixtures") + "/" + name;
}

std::string base64Url(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(alphabet[(bits >> count) & 63]);
    }
  }
  // Leftover bits are padded with zeros on the right: the byte "M" (77) gives 19, "T", then its
  // last two bits 01 become 010000, 16, "Q", so the result is "TQ".
  if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 63]);
  return out;
}

}  // namespace till::test
