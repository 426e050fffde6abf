/*
 * Checks the helpers that move work off the main loop: splitting a range over threads, running two
 * pieces side by side, running a task on a worker, and freeing a value there. The test's own
 * thread plays the loop and iterates GLib's default main context until a task reports done.
 * Atomics carry what the other threads did while they may still be running; plain variables are
 * read after the call that waits for the work has returned.
 */
#include "platform/async/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace till {
namespace {

TEST(WorkerParts, EveryItemOnceInPartsOfTheirOwn) {
  // No items must mean no call at all, since an empty range fails the check in the callback. 5
  // items under a least part of 10 still have to run, 100001 over 3 threads leaves a remainder of
  // 2, and 7 items for 64 threads allow at most 7 non-empty parts.
  const struct {
    std::size_t count, minPart, threads;
  } cases[] = {{0, 10, 4}, {5, 10, 4}, {100000, 1000, 4}, {100001, 1000, 3}, {7, 1, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // The counters start at zero and are atomic, so two overlapping parts show up as a 2 instead
    // of a lost update.
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<int> parts = 0;
    inParallelParts(c.count, c.minPart, c.threads, [&](std::size_t begin, std::size_t end) {
      EXPECT_LT(begin, end);
      ++parts;
      for (std::size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (const auto& s : seen) ASSERT_EQ(s, 1);
    EXPECT_LE(parts, static_cast<int>(c.threads));
  }
}

TEST(WorkerParts, AFailingPartFailsTheWholeAfterTheOthersEnded) {
  // One part begins at 0, so ended is 1 however the 40000 items are split, while the exception
  // needs at least one further part.
  std::atomic<int> ended = 0;
  EXPECT_THROW(inParallelParts(40000, 1000, 4,
                               [&](std::size_t begin, std::size_t) {
                                 if (begin > 0) throw std::runtime_error("part failed");
                                 ++ended;
                               }),
               std::runtime_error);
  EXPECT_EQ(ended, 1);
}

// The side work overlaps the caller's, on another thread, or runs on the caller when no worker
// comes; failures come back in order, here's first.
TEST(WorkerBeside, BothPartsRunOnceAndTheirFailuresComeBack) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> sideStarted = false;
  // Plain variables, one written by each part. Reading them below relies on besideOnWorker
  // returning only after both parts have ended.
  std::thread::id sideOn, hereOn;
  besideOnWorker(
      [&] {
        sideOn = std::this_thread::get_id();
        sideStarted = true;
      },
      [&] {
        hereOn = std::this_thread::get_id();
        // Long enough for a worker to come: the side work then runs beside this.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sideStarted && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
      });
  EXPECT_EQ(hereOn, caller);
  EXPECT_NE(sideOn, caller);

  int sideRuns = 0, hereRuns = 0;
  for (int i = 0; i < 200; ++i) besideOnWorker([&] { ++sideRuns; }, [&] { ++hereRuns; });
  EXPECT_EQ(sideRuns, 200);
  EXPECT_EQ(hereRuns, 200);

  auto failure = [](const std::function<void()>& beside, const std::function<void()>& here) {
    try {
      besideOnWorker(beside, here);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("succeeded");
  };
  auto fails = [](const char* what) { return [what] { throw std::runtime_error(what); }; };
  auto nothing = [] {};
  EXPECT_EQ(failure(fails("side"), nothing), "side");
  EXPECT_EQ(failure(nothing, fails("here")), "here");
  EXPECT_EQ(failure(fails("side"), fails("here")), "here");
}

TEST(Worker, WorkRunsOffTheLoopAndItsResultOrFailureArrivesOnIt) {
  const std::thread::id loop = std::this_thread::get_id();
  // A blocking iteration sleeps until a source of the default context is ready, so the task's
  // completion has to arrive as an event there.
  Task<std::thread::id> ran = onWorker<std::thread::id>([] { return std::this_thread::get_id(); });
  while (!ran.done()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_NE(ran.result(), loop);
  // The lambda only throws, so its return type must be spelled out. The exception is kept in the
  // task until result() throws it here.
  Task<int> failed = onWorker<int>([]() -> int { throw std::runtime_error("bad text"); });
  while (!failed.done()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_THROW(failed.result(), std::runtime_error);
  // Parts inside a worker's work, as a reader running on a worker splits its list.
  Task<std::size_t> summed = onWorker<std::size_t>([] {
    std::vector<std::size_t> items(100000, 1);
    std::atomic<std::size_t> sum = 0;
    inParallelParts(items.size(), 1000, 4, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) sum += items[i];
    });
    return sum.load();
  });
  while (!summed.done()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(summed.result(), 100000u);
}

TEST(Worker, QuickWorkIsTakenAtOnceAndSlowWorkComesBackOnTheLoop) {
  using namespace std::chrono_literals;
  const std::thread::id loop = std::this_thread::get_id();
  // Quick work is back well within a second (a loaded machine gets a few tries).
  bool atOnce = false;
  for (int i = 0; i < 10 && !atOnce; ++i) {
    Task<std::thread::id> quick =
        onWorkerWaitingAtMost<std::thread::id>(1s, [] { return std::this_thread::get_id(); });
    // Read before the loop gets a turn: after the pumping below, done() would be true for slow
    // work too.
    atOnce = quick.done();
    while (!quick.done()) g_main_context_iteration(nullptr, TRUE);
    EXPECT_NE(quick.result(), loop);
  }
  EXPECT_TRUE(atOnce);
  Task<int> failed = onWorkerWaitingAtMost<int>(1s, []() -> int { throw std::runtime_error("no disk"); });
  while (!failed.done()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_THROW(failed.result(), std::runtime_error);
  // Work longer than the patience, or with none, completes on the loop later.
  for (auto patience : {1ms, 0ms}) {
    // The work cannot end before release is set, so done() is certain to be false after the wait.
    // The lambda refers to this variable, so the task must finish before the round ends.
    std::atomic<bool> release = false;
    Task<int> slow = onWorkerWaitingAtMost<int>(patience, [&] {
      while (!release) std::this_thread::sleep_for(1ms);
      return 7;
    });
    EXPECT_FALSE(slow.done());
    release = true;
    while (!slow.done()) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(slow.result(), 7);
  }
}

TEST(Worker, ADroppedValueIsFreedOnAWorker) {
  struct Noted {
    explicit Noted(std::atomic<std::thread::id>* where) : at(where) {}
    ~Noted() { *at = std::this_thread::get_id(); }
    std::atomic<std::thread::id>* at;
  };
  // A default thread id stands for no thread and so marks that the destructor has not run yet.
  std::atomic<std::thread::id> freedOn{};
  auto value = std::make_shared<Noted>(&freedOn);
  // The caller's pointer must come back empty: a reference kept here could make this thread the
  // last owner and run the destructor on it.
  dropOnWorker(value);
  EXPECT_FALSE(value);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The iteration does not block, so the deadline is still checked when nothing wakes the loop.
  while (freedOn.load() == std::thread::id() && std::chrono::steady_clock::now() < giveUp)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_NE(freedOn.load(), std::thread::id());
  EXPECT_NE(freedOn.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace till
