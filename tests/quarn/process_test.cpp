// Other processes: one that holds the box keeps everyone else out (until it dies), a writer
// killed at random moments never leaves a box that loses a completed put, and a kill in a tail
// repair never leaves a partial copy of the cut bytes.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>
#include <thread>

#include "quarn_test_support.h"
#include "support/console_capture.h"
#include "support/reporting_child.h"

using namespace till;
using namespace till::test;

namespace {

constexpr int kKeys = 20;
constexpr int64_t kStopped = -1;  // reported by a child that stopped itself where it was told to

// Where a writer stops (to be killed there): anywhere (killed at a random moment), in a
// compaction's copy on the worker while the loop goes on putting, or in the finishing step on
// the loop: copying the tail, just before the rename, just after it.
enum class StopAt { Anywhere, WorkerCopy, FinishTail, BeforeRename, AfterRename };

// The child's file operations: real ones that stop the calling thread at the chosen point
// (after telling the parent), and slow the worker's copy so puts land behind it.
class StoppingFileOps final : public FileOps {
 public:
  StoppingFileOps(StopAt at, int compaction, int reportFd, unsigned seed)
      : at_(at), stopIn_(compaction), reportFd_(reportFd), rng_(seed) {}

  int open(const std::string& path, int flags, mode_t mode) override {
    int fd = FileOps::open(path, flags, mode);
    if (path.size() > 7 && path.compare(path.size() - 7, 7, ".quarnc") == 0) {
      compactionFd_ = fd;
      if (onWorker()) ++compactions_;
    }
    return fd;
  }
  void pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) override {
    if (fd == compactionFd_ && onWorker()) {
      usleep(std::uniform_int_distribution<int>(0, 3000)(rng_));
      if (at_ == StopAt::WorkerCopy && compactions_ == stopIn_) stop();
    } else if (fd == compactionFd_ && at_ == StopAt::FinishTail && compactions_ >= stopIn_) {
      stop();
    }
    FileOps::pwrite(fd, bytes, count, offset);
  }
  void rename(const std::string& from, const std::string& to) override {
    if (at_ == StopAt::BeforeRename && compactions_ >= stopIn_) stop();
    FileOps::rename(from, to);
    if (at_ == StopAt::AfterRename && compactions_ >= stopIn_) stop();
  }

 private:
  bool onWorker() const { return std::this_thread::get_id() != loop_; }
  [[noreturn]] void stop() {
    if (write(reportFd_, &kStopped, sizeof kStopped) != sizeof kStopped) _exit(3);
    for (;;) pause();
  }

  StopAt at_;
  int stopIn_;
  int reportFd_;
  std::mt19937 rng_;  // used by the worker only
  std::thread::id loop_ = std::this_thread::get_id();
  std::atomic<int> compactionFd_ = -1;
  std::atomic<int> compactions_ = 0;
};

std::vector<int64_t> readReports(int fd) {
  std::vector<int64_t> out;
  int64_t seq;
  while (read(fd, &seq, sizeof seq) == sizeof seq) out.push_back(seq);
  return out;
}

// Runs in the child: puts forever, reporting each completed put's sequence number.
[[noreturn]] void putForever(const std::string& dir, int64_t firstSeq, int reportFd, StopAt at,
                             int compaction) {
  test::ConsoleCapture quiet;  // the child's lines stay in the child
  QuarnImpl engine;
  engine.init(dir,
              std::make_shared<StoppingFileOps>(at, compaction, reportFd, static_cast<unsigned>(firstSeq)));
  auto box = test::await(engine.openBox("MyBox"));
  for (int64_t seq = firstSeq;; ++seq) {
    // Values of varying size, so compactions move frames around.
    QuarnValue value(QuarnValue::List{seq, std::string(static_cast<std::size_t>(seq % 97), 'p')});
    test::await(box->put("key" + std::to_string(seq % kKeys), std::move(value)));
    if (write(reportFd, &seq, sizeof seq) != sizeof seq) _exit(3);
    runPendingWork();  // a turn of the loop: a finished copy is taken up here
  }
}

// The child's file operations for a tail repair: real ones that stop it (after telling the
// parent) once the first block of the cut bytes reached the set-aside copy.
class StopInSetAside final : public FileOps {
 public:
  explicit StopInSetAside(int reportFd) : reportFd_(reportFd) {}
  int open(const std::string& path, int flags, mode_t mode) override {
    int fd = FileOps::open(path, flags, mode);
    if (path.find(".damaged") != std::string::npos) copyFd_ = fd;
    return fd;
  }
  void pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) override {
    FileOps::pwrite(fd, bytes, count, offset);
    if (fd != copyFd_) return;
    if (write(reportFd_, &kStopped, sizeof kStopped) != sizeof kStopped) _exit(3);
    for (;;) pause();
  }

 private:
  int reportFd_;
  int copyFd_ = -1;
};

}  // namespace

TEST(QuarnProcess, AKillWhileADamagedTailIsSetAsideLeavesNoPartialCopyUnderItsName) {
  TempDir dir;
  const Bytes good = encodeFrame(Frame("a", QuarnValue(1)));
  const Bytes damage(3 << 20, 0xAB);  // a length past the end: all of it is cut, in several blocks
  const std::string data = dir.file("mybox.quarn");
  writeBytes(data, concat({good, damage}));
  auto setAside = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("mybox.quarn.damaged", 0) == 0)
        names.push_back(e.path().filename().string());
    return names;
  };
  ReportingChild child;
  ASSERT_NO_FATAL_FAILURE(child.start([&](int report) {
    test::ConsoleCapture quiet;  // the child's lines stay in the child
    QuarnImpl engine;
    engine.init(dir.path(), std::make_shared<StopInSetAside>(report));
    test::await(engine.openBox("MyBox"));
    _exit(4);  // the copy was never written
  }));
  int64_t seq = 0;
  pollfd waiting{child.reportFd(), POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 20000), 1);
  ASSERT_EQ(read(child.reportFd(), &seq, sizeof seq), static_cast<ssize_t>(sizeof seq));
  EXPECT_EQ(seq, kStopped);
  close(child.reportFd());
  kill(child.pid(), SIGKILL);
  int status = 0;
  waitpid(child.pid(), &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // Killed in the copy: only the temporary file holds part of it, and nothing was cut yet.
  EXPECT_EQ(setAside(), std::vector<std::string>{"mybox.quarn.damaged.tmp"});
  EXPECT_LT(std::filesystem::file_size(dir.file("mybox.quarn.damaged.tmp")), damage.size());
  EXPECT_EQ(std::filesystem::file_size(data), good.size() + damage.size());

  // The next start removes the partial copy and repairs again, keeping all the cut bytes.
  test::ConsoleCapture console;
  QuarnImpl engine;
  engine.init(dir.path());
  auto box = test::await(engine.openBox("MyBox"));
  EXPECT_EQ(*box->get("a"), QuarnValue(1));
  const auto names = setAside();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("mybox.quarn.damaged-" + std::to_string(good.size()) + "-", 0), 0u) << names[0];
  EXPECT_EQ(fileBytes(dir.file(names[0])), damage);
  EXPECT_EQ(std::filesystem::file_size(data), good.size());
  EXPECT_EQ(std::count(console.lines().begin(), console.lines().end(), "Recovering corrupted box."), 1);
  test::await(box->close());
}

TEST(QuarnProcess, AWriterKilledAtRandomMomentsNeverLosesACompletedPut) {
  TempDir dir;
  std::mt19937 rng(20240611);
  std::map<int, int64_t> lastCompleted;  // key index -> newest completed seq
  int64_t nextSeq = 0;
  int repairs = 0;
  int cutCompactions = 0;  // rounds that killed the writer inside a compaction
  std::map<StopAt, int> stops;
  const StopAt plan[] = {StopAt::Anywhere, StopAt::WorkerCopy, StopAt::FinishTail, StopAt::BeforeRename,
                         StopAt::AfterRename};
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    StopAt at = plan[round % 5];
    int compaction = std::uniform_int_distribution<int>(1, 3)(rng);
    ReportingChild child;
    ASSERT_NO_FATAL_FAILURE(
        child.start([&](int report) { putForever(dir.path(), nextSeq, report, at, compaction); }));
    const int reportFd = child.reportFd();
    const pid_t pid = child.pid();
    // Anywhere: let it complete a random number of puts (some rounds cross compactions), then
    // kill it while it is somewhere in the middle of the next ones. Elsewhere: wait until it
    // stopped there (in the copy, after a few more puts beside it).
    int target = std::uniform_int_distribution<int>(1, 400)(rng);
    int after = std::uniform_int_distribution<int>(0, 40)(rng);
    std::vector<int64_t> reports;
    bool stopped = false;
    int64_t seq;
    pollfd waiting{reportFd, POLLIN, 0};
    while (poll(&waiting, 1, 10000) == 1 && read(reportFd, &seq, sizeof seq) == sizeof seq) {
      if (seq == kStopped) {
        stopped = true;
        if (at != StopAt::WorkerCopy || after == 0) break;
        continue;
      }
      reports.push_back(seq);
      if (at == StopAt::Anywhere && static_cast<int>(reports.size()) >= target) break;
      if (stopped && --after == 0) break;
    }
    if (at == StopAt::Anywhere) usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ASSERT_TRUE(at == StopAt::Anywhere || stopped) << "the writer never reached its stop";
    for (int64_t s : readReports(reportFd)) {
      if (s != kStopped) reports.push_back(s);
    }
    stops[at] += stopped;
    cutCompactions += std::filesystem::exists(dir.file("mybox.quarnc"));
    close(reportFd);
    ASSERT_FALSE(reports.empty());
    for (int64_t s : reports) lastCompleted[static_cast<int>(s % kKeys)] = s;
    int64_t newest = reports.back();

    test::ConsoleCapture console;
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
    repairs += static_cast<int>(
        std::count(console.lines().begin(), console.lines().end(), "Recovering corrupted box."));
    nextSeq = newest + 2;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
  EXPECT_EQ(stops[StopAt::WorkerCopy], 10);
  EXPECT_EQ(stops[StopAt::AfterRename], 10);
  RecordProperty("cutCompactions", cutCompactions);
  RecordProperty("tailRepairs", repairs);
}

TEST(QuarnProcess, ABoxHeldByAnotherProcessCannotBeOpenedUntilThatProcessEnds) {
  TempDir dir;
  ReportingChild holder;
  ASSERT_NO_FATAL_FAILURE(holder.start([&](int ready) {
    test::ConsoleCapture quiet;  // the child's lines stay in the child
    QuarnImpl engine;
    engine.init(dir.path());
    auto box = test::await(engine.openBox("MyBox"));
    test::await(box->put("holder", QuarnValue("child")));
    char ok = 1;
    if (write(ready, &ok, 1) != 1) _exit(3);
    pause();
    _exit(0);
  }));
  const pid_t pid = holder.pid();
  char ok = 0;
  ASSERT_EQ(read(holder.reportFd(), &ok, 1), 1);
  close(holder.reportFd());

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
  test::ConsoleCapture console;
  auto box = test::await(engine.openBox("MyBox"));
  EXPECT_EQ(*box->get("holder"), QuarnValue("child"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
  test::await(box->close());
}
