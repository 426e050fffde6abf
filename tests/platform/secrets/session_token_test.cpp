/*
 * Runs SessionToken against a live Secret Service, then against a bus address that leads nowhere.
 * The live tests compare the object's in-memory value with what secrets::lookupToken reads from
 * the service, and skip when no session bus is set. For the unreachable case the last test starts
 * this same binary again with a changed environment and a filter for one test, then searches the
 * child's captured output and its home directory for the token.
 */
#include "platform/secrets/session_token.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/async/loop.h"
#include "platform/secrets/secret_service.h"
#include "support/console_capture.h"
#include "support/test_env.h"

extern char** environ;

using namespace till;

namespace {

constexpr const char* kToken = "eyJhbGciOiJIUzI1NiJ9.eyJpZCI6NDJ9.c2lnbmF0dXJlLXNlY3JldA";

bool sessionBusPresent() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

// Against the real Secret Service of the private D-Bus session (an unlocked gnome-keyring).
TEST(SessionTokenService, TheTokenIsStoredReadBackByANewProcessViewAndDeleted) {
  if (!sessionBusPresent()) GTEST_SKIP() << "needs the private D-Bus session of scripts/test";
  test::ConsoleCapture console;
  // A token left in the keyring by an earlier run would make the first load() return it, so the
  // start is emptied.
  test::await(secrets::clearToken());
  {
    SessionToken token;
    test::await(token.load());
    EXPECT_EQ(token.value(), "");
    test::await(token.set(kToken));
    EXPECT_TRUE(token.serviceReachable());
  }
  // Asks the service past the object, so a value held only in memory would not pass.
  EXPECT_EQ(test::await(secrets::lookupToken()), std::optional<std::string>(kToken));
  {
    SessionToken fresh;  // as after a restart: nothing in memory yet
    EXPECT_EQ(fresh.value(), "");
    test::await(fresh.load());
    EXPECT_EQ(fresh.value(), kToken);
    test::await(fresh.clear());
    EXPECT_EQ(fresh.value(), "");
  }
  EXPECT_EQ(test::await(secrets::lookupToken()), std::nullopt);
  test::await(secrets::clearToken());  // deleting nothing is fine
  EXPECT_TRUE(console.lines().empty());
}

TEST(SessionTokenService, CallsReachTheServiceInTheOrderTheyWereMade) {
  if (!sessionBusPresent()) GTEST_SKIP() << "needs the private D-Bus session of scripts/test";
  SessionToken token;
  test::await(token.load());
  // Not awaited one by one: a logout right after a sign-in must not leave the token behind.
  auto a = token.set("first");
  auto b = token.set(kToken);
  auto c = token.clear();
  auto d = token.set("last");
  EXPECT_EQ(token.value(), "last");  // memory changes at once
  // Only the last call is awaited: with the order kept, its end implies that the three before it
  // are done. Were clear() to land last, the look-up below would give nullopt instead of "last".
  test::await(d);
  EXPECT_TRUE(a.done() && b.done() && c.done());
  EXPECT_EQ(test::await(secrets::lookupToken()), std::optional<std::string>("last"));
  test::await(token.clear());
  EXPECT_EQ(test::await(secrets::lookupToken()), std::nullopt);
}

TEST(SessionTokenService, ASetDuringTheFirstReadWins) {
  if (!sessionBusPresent()) GTEST_SKIP() << "needs the private D-Bus session of scripts/test";
  test::await(secrets::storeToken("old"));
  SessionToken token;
  auto loading = token.load();
  // The read of "old" is still under way here; its late result must not replace the newer value in
  // memory.
  auto setting = token.set(kToken);
  test::await(setting);
  EXPECT_EQ(token.value(), kToken);
  test::await(token.clear());
}

// Runs in a child process whose session bus address leads nowhere (see the parent below).
TEST(SessionTokenUnreachable, ChildKeepsTheTokenInMemoryOnly) {
  if (!std::getenv("TILL_SECRETS_CHILD")) GTEST_SKIP() << "runs only as the child of the test below";
  SessionToken token;
  test::await(token.load());
  EXPECT_EQ(token.value(), "");
  EXPECT_FALSE(token.serviceReachable());
  test::await(token.set(kToken));
  EXPECT_EQ(token.value(), kToken);
  test::await(token.clear());
  EXPECT_EQ(token.value(), "");
  // This is the fourth call made without a service, yet the parent accepts only one warning line
  // for the whole run.
  test::await(token.set(kToken));
  EXPECT_EQ(token.value(), kToken);
}

std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(e.path().string());
  }
  return out;
}

TEST(SessionTokenUnreachable, OneWarningWithoutTheTokenAndNoFile) {
  test::TempDir home;
  std::string out = home.file("child-output");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  // Copies the environment minus the entries that could lead the child to the real bus, home or
  // XDG directories; rfind(prefix, 0) == 0 is a starts-with test.
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || v.rfind("HOME=", 0) == 0 || v.rfind("XDG_", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.file("no-bus-here"));
  env.push_back("HOME=" + home.path());
  env.push_back("XDG_DATA_HOME=" + home.file("data"));
  env.push_back("XDG_CONFIG_HOME=" + home.file("config"));
  env.push_back("XDG_CACHE_HOME=" + home.file("cache"));
  env.push_back("TILL_SECRETS_CHILD=1");
  std::vector<char*> envp;
  // envp points into the strings of env, so env must be complete before this: a later push_back
  // could move them and leave the pointers dangling.
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=SessionTokenUnreachable.ChildKeepsTheTokenInMemoryOnly";
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Comes after the open so that stderr follows stdout into the file; the other way round it would
  // keep the parent's stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::string output = test::readFile(out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

  // A skipped test also exits with 0, so the status alone does not show that the child test really
  // ran.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  std::size_t first = output.find("the session token is kept for this run only");
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_EQ(output.find("the session token is kept for this run only", first + 1), std::string::npos)
      << output;
  EXPECT_EQ(output.find(kToken), std::string::npos);
  for (const std::string& file : filesUnder(home.path())) {
    EXPECT_EQ(test::readFile(file).find(kToken), std::string::npos) << file;
  }
}

}  // namespace
