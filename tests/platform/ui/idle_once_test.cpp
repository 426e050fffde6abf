/*
 * Checks that IdleOnce puts its work off to a later loop turn and merges requests made before then
 * into one run. Each test counts runs, with runPendingWork() standing for the idle turn.
 */
#include "platform/ui/idle_once.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/async/loop.h"
#include "support/console_capture.h"

using namespace till;

namespace {

TEST(IdleOnceTest, ManyRequestsBeforeTheIdleTurnRunOnceThenItCanBeAskedAgain) {
  int runs = 0;
  IdleOnce work("count", [&] { ++runs; });
  work.schedule();
  work.schedule();
  work.schedule();
  EXPECT_EQ(runs, 0);  // never at once: the caller may be inside an allocation
  runPendingWork();
  EXPECT_EQ(runs, 1);
  work.schedule();
  runPendingWork();
  EXPECT_EQ(runs, 2);
}

TEST(IdleOnceTest, AskedWhileItRunsItRunsOnceMore) {
  int runs = 0;
  std::unique_ptr<IdleOnce> work;
  work = std::make_unique<IdleOnce>("again", [&] {
    if (++runs == 1) {
      // Two requests from inside the first run give one more, so runs ends at 2; the counter check
      // keeps the work from asking again forever.
      work->schedule();
      work->schedule();
    }
  });
  work->schedule();
  runPendingWork();
  EXPECT_EQ(runs, 2);
}

TEST(IdleOnceTest, NothingRunsOnceItIsGone) {
  int runs = 0;
  auto work = std::make_unique<IdleOnce>("gone", [&] { ++runs; });
  work->schedule();
  work.reset();
  runPendingWork();
  EXPECT_EQ(runs, 0);
}

TEST(IdleOnceTest, AFailureBecomesAConsoleLineAndTheWorkCanBeAskedForAgain) {
  test::ConsoleCapture console;
  int runs = 0;
  IdleOnce work("throws", [&] {
    ++runs;
    throw std::runtime_error("layout failed");
  });
  work.schedule();
  // The exception must stop inside the loop's turn; its text and the work's name reach the
  // console.
  EXPECT_NO_THROW(runPendingWork());
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_NE(console.lines()[0].find("throws"), std::string::npos);
  EXPECT_NE(console.lines()[0].find("layout failed"), std::string::npos);
  work.schedule();
  runPendingWork();
  EXPECT_EQ(runs, 2);
}

}  // namespace
