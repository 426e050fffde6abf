// Other processes: one that holds the box keeps everyone else out (until it dies), and a
// writer killed at random moments never leaves a box that loses a completed put.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <system_error>

#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

constexpr int kKeys = 20;

// Runs in the child: puts forever, reporting each completed put's sequence number.
[[noreturn]] void putForever(const std::string& dir, int64_t firstSeq, int reportFd) {
  setConsoleSink([](std::string_view) {});
  QuarnImpl engine;
  engine.init(dir);
  auto box = test::await(engine.openBox("MyBox"));
  for (int64_t seq = firstSeq;; ++seq) {
    // Values of varying size, so compactions move frames around.
    QuarnValue value(QuarnValue::List{seq, std::string(static_cast<std::size_t>(seq % 97), 'p')});
    test::await(box->put("key" + std::to_string(seq % kKeys), std::move(value)));
    if (write(reportFd, &seq, sizeof seq) != sizeof seq) _exit(3);
  }
}

std::vector<int64_t> readReports(int fd) {
  std::vector<int64_t> out;
  int64_t seq;
  while (read(fd, &seq, sizeof seq) == sizeof seq) out.push_back(seq);
  return out;
}

}  // namespace

TEST(QuarnProcess, AWriterKilledAtRandomMomentsNeverLosesACompletedPut) {
  TempDir dir;
  std::mt19937 rng(20240611);
  std::map<int, int64_t> lastCompleted;  // key index -> newest completed seq
  int64_t nextSeq = 0;
  int repairs = 0;
  int cutCompactions = 0;  // rounds that killed the writer inside a compaction
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      putForever(dir.path(), nextSeq, fds[1]);
    }
    close(fds[1]);
    // Let it complete a random number of puts (some rounds cross compactions), then kill it
    // while it is somewhere in the middle of the next ones.
    int target = std::uniform_int_distribution<int>(1, 400)(rng);
    std::vector<int64_t> reports;
    int64_t seq;
    while (static_cast<int>(reports.size()) < target && read(fds[0], &seq, sizeof seq) == sizeof seq) {
      reports.push_back(seq);
    }
    usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    for (int64_t s : readReports(fds[0])) reports.push_back(s);
    cutCompactions += std::filesystem::exists(dir.file("mybox.quarnc"));
    close(fds[0]);
    ASSERT_FALSE(reports.empty());
    for (int64_t s : reports) lastCompleted[static_cast<int>(s % kKeys)] = s;
    int64_t newest = reports.back();

    std::vector<std::string> console;
    auto previous = setConsoleSink([&](std::string_view l) { console.emplace_back(l); });
    {
      QuarnImpl engine;
      engine.init(dir.path());
      auto box = test::await(engine.openBox("MyBox"));
      for (const auto& [k, completed] : lastCompleted) {
        auto value = box->get("key" + std::to_string(k));
        ASSERT_FALSE(value->isNull()) << "key" << k << " lost";
        int64_t stored = value->asList().at(0).asInt();
        // The completed put, or the one put in flight when the writer died.
        EXPECT_TRUE(stored >= completed && stored <= newest + 1)
            << "key" << k << ": " << stored << " vs " << completed;
        EXPECT_EQ(stored % kKeys, k);
        EXPECT_EQ(value->asList().at(1).asString().size(), static_cast<std::size_t>(stored % 97));
      }
      test::await(box->close());
    }
    setConsoleSink(previous);
    repairs += static_cast<int>(std::count(console.begin(), console.end(), "Recovering corrupted box."));
    nextSeq = newest + 2;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
  RecordProperty("cutCompactions", cutCompactions);
  RecordProperty("tailRepairs", repairs);
}

TEST(QuarnProcess, ABoxHeldByAnotherProcessCannotBeOpenedUntilThatProcessEnds) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    setConsoleSink([](std::string_view) {});
    QuarnImpl engine;
    engine.init(dir.path());
    auto box = test::await(engine.openBox("MyBox"));
    test::await(box->put("holder", QuarnValue("child")));
    char ok = 1;
    if (write(ready[1], &ok, 1) != 1) _exit(3);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);

  // What a compaction of the holder might have on disk right now stays untouched.
  writeBytes(dir.file("mybox.quarnc"), hex("AA BB"));
  Bytes data = fileBytes(dir.file("mybox.quarn"));
  QuarnImpl engine;
  engine.init(dir.path());
  try {
    test::await(engine.openBox("MyBox"));
    ADD_FAILURE() << "opened a box another process holds";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again) << e.what();
  }
  runPendingWork();
  EXPECT_EQ(fileBytes(dir.file("mybox.quarnc")), hex("AA BB"));
  EXPECT_EQ(fileBytes(dir.file("mybox.quarn")), data);
  EXPECT_TRUE(std::filesystem::exists(dir.file("mybox.lock")));

  // The lock ends with its process; the lock file it leaves does not keep the box shut.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::vector<std::string> console;
  auto previous = setConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  auto box = test::await(engine.openBox("MyBox"));
  setConsoleSink(previous);
  EXPECT_EQ(*box->get("holder"), QuarnValue("child"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
  test::await(box->close());
}
