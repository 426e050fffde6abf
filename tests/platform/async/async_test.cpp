/*
 * Pins down the rules of the async layer: tasks, delays, posted work, timers, streams and serial
 * queues. A coroutine runs at its call until it first waits, then goes on from the main loop or
 * from the fake clock, which moves when a test advances it. Failures travel to whoever awaits the
 * task or reads its result; those that nobody sees, and those thrown in callbacks, end as console
 * lines, which the tests read. Cancellation is an outcome of its own, TaskCancelled, and is kept
 * out of the console.
 */
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/async/serial_queue.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "support/clock_fixture.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using namespace std::chrono_literals;

namespace {

// Installs a fake clock and captures the console for one test.
class AsyncTest : public test::FakeClockTest {
 protected:
  test::ConsoleCapture console;
};

// Without a log it just delivers the value. The delay runs on the fake clock, so the coroutine
// stops there until a test advances the time.
Task<int> valueAfter(int ms, int value, std::vector<std::string>* log = nullptr) {
  co_await delay(Millis(ms));
  if (log) log->push_back("done " + std::to_string(value));
  co_return value;
}

// The message is taken by value: it is used after the delay, when a caller's temporary would be
// gone.
Task<int> failAfter(int ms, std::string message) {
  co_await delay(Millis(ms));
  throw std::runtime_error(message);
}

// The name and the task are copied into the coroutine, but the log is a reference and has to
// outlive it. "waits" is logged during the call itself.
Task<void> record(std::vector<std::string>& log, std::string name, Task<int> source) {
  log.push_back(name + " waits");
  int v = co_await source;
  log.push_back(name + " got " + std::to_string(v));
}

}  // namespace

TEST_F(AsyncTest, TaskRunsEagerlyUntilItsFirstSuspension) {
  std::vector<std::string> log;
  auto body = [&]() -> Task<void> {
    log.push_back("started");
    co_await nextTurn();
    log.push_back("resumed");
  };
  Task<void> t = body();
  log.push_back("caller continues");
  // Checked before the loop has run: the body got as far as nextTurn() within the call and no
  // further.
  EXPECT_EQ(log, (std::vector<std::string>{"started", "caller continues"}));
  test::await(t);
  EXPECT_EQ(log.back(), "resumed");
}

TEST_F(AsyncTest, TimersFireInDueOrderThenSchedulingOrder) {
  std::vector<std::string> log;
  auto a = valueAfter(300, 1, &log);
  auto b = valueAfter(100, 2, &log);
  auto c = valueAfter(300, 3, &log);
  auto d = valueAfter(100, 4, &log);
  // Due times are 300, 100, 300 and 100. At 99 nothing is due; at 100 the second and fourth fire,
  // in the order they were made; at 300 the first and third.
  fake->advance(99ms);
  EXPECT_TRUE(log.empty());
  fake->advance(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"done 2", "done 4"}));
  fake->advance(200ms);
  EXPECT_EQ(log, (std::vector<std::string>{"done 2", "done 4", "done 1", "done 3"}));
  EXPECT_EQ(a.result() + b.result() + c.result() + d.result(), 10);
}

TEST_F(AsyncTest, SeveralAwaitersOfOneCompletionResumeInWaitingOrder) {
  std::vector<std::string> log;
  Task<int> shared = valueAfter(50, 7);
  auto first = record(log, "first", shared);
  auto second = record(log, "second", shared);
  fake->advance(50ms);
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_EQ(log, (std::vector<std::string>{"first waits", "second waits", "first got 7", "second got 7"}));
  // A late awaiter of a finished task gets the value without suspending.
  auto late = record(log, "late", shared);
  EXPECT_TRUE(late.done());
  EXPECT_EQ(log.back(), "late got 7");
}

TEST_F(AsyncTest, ExceptionsTravelThroughAwaitChainsToEveryAwaiter) {
  Task<int> failing = failAfter(10, "Connection lost");
  // relay awaits inner and then adds one; on a failure the addition is skipped and the exception
  // becomes that of the outer task.
  auto relay = [](Task<int> inner) -> Task<int> { co_return co_await inner + 1; };
  Task<int> one = relay(failing);
  Task<int> two = relay(failing);
  fake->advance(10ms);
  for (auto* t : {&one, &two}) {
    ASSERT_TRUE(t->failed());
    EXPECT_THROW(
        {
          try {
            t->result();
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Connection lost");
            throw;
          }
        },
        std::runtime_error);
  }
}

TEST_F(AsyncTest, FailuresNobodySeesReachTheConsole) {
  {
    // The task fails and its last handle goes at the end of the block, without an await or a call
    // of result().
    Task<int> dropped = failAfter(5, "lost order");
    fake->advance(5ms);
  }
  spawn(failAfter(5, "background broke"));
  fake->advance(5ms);
  ASSERT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[0], "Unobserved task failure: lost order");
  EXPECT_EQ(console.lines()[1], "Unhandled error in background task: background broke");

  // An observed failure says nothing more.
  console.clear();
  {
    Task<int> seen = failAfter(5, "seen");
    fake->advance(5ms);
    EXPECT_THROW(seen.result(), std::runtime_error);
  }
  EXPECT_TRUE(console.lines().empty());
}

namespace {

// The log belongs to the test, so it can be read after the owner is gone. The check on the owner's
// life happens when the co_await resumes: the coroutine then unwinds with TaskCancelled and does
// not touch log_, a member of a destroyed object.
class Owner : public LifetimeOwner {
 public:
  explicit Owner(std::vector<std::string>& log) : log_(log) {}
  Task<void> work() {
    log_.push_back("before");
    co_await delay(100ms);
    log_.push_back("after");  // must not run once the owner is gone
  }
  void close() { endLifetime(); }

 private:
  std::vector<std::string>& log_;
};

}  // namespace

TEST_F(AsyncTest, CoroutineOfADestroyedOwnerResumesIntoNothing) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Owner>(log);
  Task<void> t = owner->work();
  spawn(t);
  owner.reset();
  fake->advance(100ms);
  EXPECT_EQ(log, std::vector<std::string>{"before"});
  ASSERT_TRUE(t.failed());
  EXPECT_THROW(t.result(), TaskCancelled);
  EXPECT_TRUE(console.lines().empty()) << "cancellation is quiet";

  // Closing the owner early stops its coroutines the same way, and an alive owner finishes.
  Owner closed(log);
  Task<void> t2 = closed.work();
  closed.close();
  fake->advance(100ms);
  EXPECT_THROW(t2.result(), TaskCancelled);
  Owner alive(log);
  Task<void> t3 = alive.work();
  fake->advance(100ms);
  EXPECT_NO_THROW(t3.result());
  EXPECT_EQ(log.back(), "after");
}

namespace {

// Goes on after a failure of its step; records what it saw. Stops quietly when its owner goes.
class Settler : public LifetimeOwner {
 public:
  // settle turns a failure of the step into a value with an error inside, so the coroutine goes on
  // without a try block. Cancellation is left out of that and still unwinds.
  Task<std::string> run(Task<int> step) {
    Settled<int> got = co_await settle(std::move(step));
    if (got.failed()) co_return "failed: " + exceptionMessage(got.error, "?");
    co_return "value " + std::to_string(*got.value);
  }
  // A handler for every std::exception must not take the owner's end for a failure.
  Task<std::string> runCatchingAll(Task<int> step) {
    try {
      co_await std::move(step);
    } catch (const std::exception&) {
      co_return "caught";
    }
    co_return "done";
  }
  void close() { endLifetime(); }
};

}  // namespace

TEST_F(AsyncTest, SettleGivesTheValueOrTheFailureAndCancellationStillUnwinds) {
  Settler settler;
  Task<std::string> ok = settler.run(valueAfter(5, 7));
  Task<std::string> bad = settler.run(failAfter(5, "Connection lost"));
  auto quiet = []() -> Task<> { co_await delay(5ms); };
  Task<Settled<void>> plain = settle(quiet());
  fake->advance(5ms);
  EXPECT_EQ(ok.result(), "value 7");
  EXPECT_EQ(bad.result(), "failed: Connection lost");
  EXPECT_FALSE(plain.result().failed());

  // The step's own cancellation is no outcome: it reaches the awaiter as cancellation.
  Completer<int> cancelled;
  Task<std::string> passed = settler.run(cancelled.task());
  cancelled.failWith(TaskCancelled{});
  EXPECT_THROW(passed.result(), TaskCancelled);

  // The owner gone meanwhile: neither settle nor a std::exception handler stops the unwinding.
  Settler closing;
  Task<std::string> settled = closing.run(valueAfter(5, 1));
  Task<std::string> caught = closing.runCatchingAll(valueAfter(5, 2));
  closing.close();
  fake->advance(5ms);
  EXPECT_THROW(settled.result(), TaskCancelled);
  EXPECT_THROW(caught.result(), TaskCancelled);
  EXPECT_TRUE(console.lines().empty())
      << "cancellation is quiet: " << (console.lines().empty() ? "" : console.lines()[0]);
}

TEST_F(AsyncTest, SafeCallAndTheSignalBackstopReportFailuresAndStayQuietOnCancellation) {
  // safeCall puts its label before the message; the backstop below catches what a GLib handler
  // throws without such a wrapper. Both drop TaskCancelled, so four throws give two lines.
  safeCall("Button", [] { throw std::runtime_error("no printer"); });
  safeCall("Button", [] { throw TaskCancelled{}; });
  installSignalBackstop();
  Glib::signal_idle().connect_once([] { throw std::runtime_error("unguarded handler"); });
  Glib::signal_idle().connect_once([] { throw TaskCancelled{}; });
  runPendingWork();
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Button: no printer",
                                      "Unhandled error in signal handler: unguarded handler"}));
}

TEST_F(AsyncTest, CompleterWrapsCallbacksAndIgnoresSecondCompletion) {
  Completer<std::string> c;
  std::vector<std::string> log;
  auto waiter = [&](Task<std::string> t) -> Task<void> { log.push_back(co_await t); };
  auto w = waiter(c.task());
  EXPECT_FALSE(w.done());
  // The first completion wins and resumes the waiter within the call, which is why w is done
  // without a turn of the loop. Later completions, a failure among them, change nothing.
  c.complete("answer");
  c.complete("ignored");
  c.failWith(std::runtime_error("ignored too"));
  EXPECT_TRUE(w.done());
  EXPECT_EQ(log, std::vector<std::string>{"answer"});
}

TEST_F(AsyncTest, PostedWorkRunsBeforeTimersAndAfterFrameAfterBoth) {
  std::vector<std::string> log;
  // Named lambdas: a coroutine lambda's captures live in the closure, which must outlive it.
  auto frameBody = [&]() -> Task<void> {
    co_await afterFrame();
    log.push_back("after frame");
  };
  auto turnBody = [&]() -> Task<void> {
    co_await nextTurn();
    log.push_back("next turn");
  };
  // The frame waiter is started first and still finishes last: the kind of wait decides, not the
  // order of the calls.
  auto frame = frameBody();
  auto turn = turnBody();
  post([&] { log.push_back("posted 1"); });
  post([&] {
    log.push_back("posted 2");
    post([&] { log.push_back("posted from posted"); });
  });
  test::runUntil([&] { return frame.done() && turn.done(); });
  EXPECT_EQ(log, (std::vector<std::string>{"posted 1", "posted 2", "posted from posted", "next turn",
                                           "after frame"}));
}

TEST_F(AsyncTest, ExceptionsNeverEscapeIntoTheLoop) {
  // A throw is caught at the place that calls the callback and logged with that place's name; the
  // timer is still reached after the failed post.
  post([] { throw std::runtime_error("posted boom"); });
  Timer timer(10ms, [] { throw std::logic_error("timer boom"); });
  fake->advance(10ms);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Posted work: posted boom", "Timer: timer boom"}));
}

TEST_F(AsyncTest, TimerCancelsOnDestructionAndOnCancel) {
  int fired = 0;
  {
    Timer t(100ms, [&] { ++fired; });
    EXPECT_TRUE(t.pending());
  }
  Timer kept(100ms, [&] { ++fired; });
  // This one would add 10, so the total tells which timers fired: 1 means the kept one alone,
  // through the handle it was moved to.
  Timer cancelled(100ms, [&] { fired += 10; });
  cancelled.cancel();
  Timer moved = std::move(kept);
  fake->advance(100ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(moved.pending());
}

TEST_F(AsyncTest, StreamDeliversLaterInSubscriptionOrderAndStopsAtUnsubscribe) {
  Stream<int> s;
  std::vector<std::string> log;
  Subscription a = s.listen([&](int v) { log.push_back("a" + std::to_string(v)); });
  auto b = std::make_unique<Subscription>(s.listen([&](int v) { log.push_back("b" + std::to_string(v)); }));
  s.add(1);
  EXPECT_TRUE(log.empty()) << "never inside add()";
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));

  s.add(2);
  b.reset();  // ended before delivery: b hears nothing more
  Subscription c = s.listen([&](int v) { log.push_back("c" + std::to_string(v)); });
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2"})) << "c joined after 2 was added";
  EXPECT_EQ(s.listenerCount(), 2u);

  // A listener that throws does not stop the others.
  Subscription d = s.listen([](int) { throw std::runtime_error("bad listener"); });
  Subscription e = s.listen([&](int v) { log.push_back("e" + std::to_string(v)); });
  s.add(3);
  runPendingWork();
  EXPECT_EQ(log.back(), "e3");
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Stream listener: bad listener"});
}

TEST_F(AsyncTest, ALatestValueStreamGivesANewListenerItsLatestValueFirst) {
  Stream<int> s{Stream<int>::Latest{}};
  std::vector<std::string> log;
  Subscription early = s.listen([&](int v) { log.push_back("early" + std::to_string(v)); });
  runPendingWork();
  EXPECT_TRUE(log.empty()) << "no value yet";
  s.add(1);
  s.add(2);
  // Joined between an add and its delivery: the latest value once, never the same one twice.
  Subscription late = s.listen([&](int v) { log.push_back("late" + std::to_string(v)); });
  EXPECT_EQ(log.size(), 0u) << "never inside listen()";
  runPendingWork();
  // early hears both values, one delivery for each add, while late gets the newest at its joining,
  // 2, and not again when the queued delivery of 2 comes round.
  EXPECT_EQ(log, (std::vector<std::string>{"early1", "early2", "late2"}));
  s.add(3);
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"early1", "early2", "late2", "early3", "late3"}));
  EXPECT_EQ(s.latest(), 3);

  // With a first value; a listener that ends before delivery hears nothing.
  Stream<bool> flag{Stream<bool>::Latest{}, false};
  std::vector<bool> seen;
  Subscription gone = flag.listen([&](bool v) { seen.push_back(v); });
  gone.cancel();
  // The one entry in seen comes from kept; the cancelled listener had a first value due as well
  // but ended before the loop ran.
  Subscription kept = flag.listen([&](bool v) { seen.push_back(v); });
  runPendingWork();
  EXPECT_EQ(seen, std::vector<bool>{false});
  // A plain stream keeps nothing.
  Stream<int> plain;
  plain.add(5);
  EXPECT_FALSE(plain.latest());
}

TEST_F(AsyncTest, SubscriptionOutlivingItsStreamIsHarmless) {
  Subscription sub;
  {
    Stream<int> s;
    sub = s.listen([](int) {});
    // The value is still undelivered when the stream goes. Neither running the loop nor cancelling
    // afterwards may reach into the dead stream.
    s.add(1);
  }
  runPendingWork();
  sub.cancel();
  EXPECT_FALSE(sub.active());
}

// ---- SerialQueue ----

TEST_F(AsyncTest, SerialQueueRunsReadModifyWritesOneAtATimeSoNoneIsLost) {
  SerialQueue queue;
  int stored = 0;
  std::vector<Task<int>> steps;
  for (int i = 0; i < 10; ++i) {
    // Each step reads, waits (as an HTTP call would), then writes what it read plus one.
    steps.push_back(queue.run([&stored, i]() -> Task<int> {
      int read = stored;
      co_await delay(Millis(10 - i));
      stored = read + 1;
      co_return read;
    }));
  }
  EXPECT_EQ(queue.pending(), 10);
  fake->advance(1000ms);
  EXPECT_EQ(stored, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(steps[i].result(), i) << "step " << i << " ran out of order";
  EXPECT_EQ(queue.pending(), 0);
  EXPECT_TRUE(queue.idle().done());
}

TEST_F(AsyncTest, SerialQueueFailureStaysWithItsCallerAndTheNextStepStillRuns) {
  SerialQueue queue;
  std::vector<std::string> log;
  // It fails at 5 ms. The failure goes to the holder of this task alone, and the queue then starts
  // the next step in the same advance, which does not fail with it.
  Task<int> failing = queue.run([] { return failAfter(5, "write failed"); });
  Task<void> next = queue.run([&log]() -> Task<void> {
    log.push_back("next ran");
    co_return;
  });
  EXPECT_TRUE(log.empty()) << "the next step must wait for the failing one";
  fake->advance(10ms);
  ASSERT_TRUE(failing.failed());
  EXPECT_THROW(failing.result(), std::runtime_error);
  EXPECT_TRUE(next.done());
  EXPECT_FALSE(next.failed());
  EXPECT_EQ(log, std::vector<std::string>{"next ran"});
}

TEST_F(AsyncTest, KeyedSerialQueueSerialisesPerKeyOnly) {
  KeyedSerialQueue queues;
  std::vector<std::string> log;
  // Makes a step for later: the inner lambda is a coroutine that starts when the queue calls it.
  // It copies name and ms, as this call's parameters are gone by then.
  auto step = [&log](std::string name, int ms) {
    return [&log, name, ms]() -> Task<void> {
      co_await delay(Millis(ms));
      log.push_back(name);
    };
  };
  queues.forKey("cart").run(step("cart 1", 20));
  queues.forKey("cart").run(step("cart 2", 1));
  queues.forKey("drawer").run(step("drawer", 5));
  // The drawer ends at 5 ms and the first cart step at 20. The second needs 1 ms but starts after
  // the first, so it ends at 21; without the queue it would have come first.
  fake->advance(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"drawer", "cart 1", "cart 2"}));
}

namespace {

// Counts the copies made of it: an answer must reach its reader without one.
struct Counted {
  // Counted across all instances, so a test sets it to 0 before it measures.
  static inline int copies = 0;
  std::vector<int> payload;
  explicit Counted(int n) : payload(static_cast<std::size_t>(n), 7) {}
  Counted(const Counted& o) : payload(o.payload) { ++copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& o) {
    payload = o.payload;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
};

Task<Counted> countedAfter(int ms) {
  co_await delay(Millis(ms));
  co_return Counted(1000);
}

Task<Counted> relay(int ms) { co_return co_await countedAfter(ms); }

}  // namespace

TEST_F(AsyncTest, AValueReachesItsOneAwaiterThroughEveryHopWithoutACopy) {
  Counted::copies = 0;
  // The lambda captures nothing and takes ms as a parameter, which lives in the coroutine; so the
  // closure may go at the end of this statement.
  Task<std::size_t> t = [](int ms) -> Task<std::size_t> {
    Counted c = co_await relay(ms);
    co_return c.payload.size();
  }(100);
  fake->advance(100ms);
  EXPECT_EQ(test::await(t), 1000u);
  EXPECT_EQ(Counted::copies, 0);

  // A move-only value moves too.
  auto owner = []() -> Task<std::unique_ptr<int>> {
    co_await nextTurn();
    co_return std::make_unique<int>(5);
  };
  Task<int> moved = [](auto make) -> Task<int> {
    // A unique_ptr cannot be copied, so this line compiles only if the await hands the value over
    // by moving.
    std::unique_ptr<int> p = co_await make();
    co_return *p;
  }(owner);
  EXPECT_EQ(test::await(moved), 5);
}

TEST_F(AsyncTest, SeveralAwaitersOfOneTaskShareOneImmutableValue) {
  Counted::copies = 0;
  Task<Counted> source = countedAfter(100);
  std::vector<const Counted*> seen;
  auto reader = [](Task<Counted> t, std::vector<const Counted*>& out) -> Task<void> {
    // Awaiting a named task gives a reference to the value inside it. Its address stays good after
    // the reader ends because source still holds the task.
    const Counted& value = co_await t;
    out.push_back(&value);
  };
  Task<void> a = reader(source, seen);
  Task<void> b = reader(source, seen);
  fake->advance(100ms);
  test::await(a);
  test::await(b);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(&source.result(), seen[0]);
  EXPECT_EQ(Counted::copies, 0);
  // A temporary awaited while another holder keeps the task gets its own copy, and the
  // holder's value stays whole.
  Task<std::size_t> again = [](Task<Counted> t) -> Task<std::size_t> {
    // The moved handle is not the last one, as source shares the task; taking the value out here
    // would leave source with an empty payload.
    Counted mine = co_await std::move(t);
    co_return mine.payload.size();
  }(source);
  EXPECT_EQ(test::await(again), 1000u);
  EXPECT_EQ(source.result().payload.size(), 1000u);
}
