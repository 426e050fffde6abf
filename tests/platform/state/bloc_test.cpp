/*
 * Drives a Bloc through a small test controller on a fake clock. add() runs the handling up to its
 * first co_await, so the first emitted state is visible at once, while listeners hear it only when
 * runPendingWork() or fake->advance() turns the loop. The tests compare the texts a listener heard
 * with the current state, and check what remains of a suspended handling after a failure, a close
 * or a destruction.
 */
#include "platform/state/bloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "support/clock_fixture.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using namespace std::chrono_literals;

namespace {

// Events: a load that takes some milliseconds, or one that fails after an emit.
struct Load {
  std::string name;
  int ms;
};
struct Fail {};
using CounterEvent = std::variant<Load, Fail>;

struct CounterState {
  std::string text;
};

class CounterBloc : public Bloc<CounterEvent, CounterState> {
 public:
  CounterBloc() : Bloc(CounterState{"initial"}) {}
  using Bloc::emit;
  int handlingsStarted = 0;

 protected:
  // The event is taken by value so that the coroutine owns it: load points into that copy and is
  // still read after the delay.
  Task<> handle(CounterEvent event) override {
    ++handlingsStarted;
    if (auto* load = std::get_if<Load>(&event)) {
      emit({load->name + " loading"});
      co_await delay(Millis(load->ms));
      emit({load->name + " done"});
    } else {
      emit({"about to fail"});
      // Suspending first makes the throw happen on a later turn, outside the add() call that
      // started the handling.
      co_await nextTurn();
      throw std::runtime_error("the server went away");
    }
  }
};

class BlocTest : public test::FakeClockTest {
 protected:
  // Records every state the listener hears.
  Subscription record(CounterBloc& bloc) {
    return bloc.listen([this](const CounterState& s) { heard.push_back(s.text); });
  }
  test::ConsoleCapture console;
  std::vector<std::string> heard;
};

}  // namespace

TEST_F(BlocTest, StateChangesAtOnceAndListenersHearItOnALaterStep) {
  CounterBloc bloc;
  auto sub = record(bloc);
  EXPECT_EQ(bloc.state().text, "initial");
  bloc.add(Load{"a", 10});
  EXPECT_EQ(bloc.handlingsStarted, 1);  // the handling starts inside add()
  EXPECT_EQ(bloc.state().text, "a loading");
  EXPECT_TRUE(heard.empty());
  runPendingWork();
  EXPECT_EQ(heard, (std::vector<std::string>{"a loading"}));
  fake->advance(10ms);
  EXPECT_EQ(heard, (std::vector<std::string>{"a loading", "a done"}));
}

TEST_F(BlocTest, EventsAreNotQueuedSoOverlappingHandlingsInterleave) {
  CounterBloc bloc;
  auto sub = record(bloc);
  bloc.add(Load{"slow", 200});
  bloc.add(Load{"fast", 100});
  EXPECT_EQ(bloc.handlingsStarted, 2);
  // Both delays start at 0 ms, so "fast" ends at 100 and "slow" at 200. The older event finishes
  // last and sets the final state.
  fake->advance(250ms);
  EXPECT_EQ(heard, (std::vector<std::string>{"slow loading", "fast loading", "fast done", "slow done"}));
  EXPECT_EQ(bloc.state().text, "slow done");
}

TEST_F(BlocTest, AFailedHandlingIsPrintedAndEmitsNothingMore) {
  CounterBloc bloc;
  auto sub = record(bloc);
  bloc.add(Fail{});
  runPendingWork();
  fake->advance(1ms);
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_NE(console.lines()[0].find("the server went away"), std::string::npos);
  EXPECT_EQ(heard, (std::vector<std::string>{"about to fail"}));
  // The controller still takes events.
  bloc.add(Load{"next", 5});
  fake->advance(5ms);
  EXPECT_EQ(bloc.state().text, "next done");
}

TEST_F(BlocTest, CloseStopsRunningHandlingsAndIgnoresLaterEvents) {
  CounterBloc bloc;
  auto sub = record(bloc);
  bloc.add(Load{"a", 100});
  runPendingWork();
  bloc.close();
  EXPECT_TRUE(bloc.isClosed());
  bloc.add(Load{"b", 1});
  // emit() is called from outside here to show that a closed controller drops it as well as
  // events.
  bloc.emit({"late"});
  fake->advance(200ms);
  EXPECT_EQ(bloc.handlingsStarted, 1);
  EXPECT_EQ(bloc.state().text, "a loading");
  EXPECT_EQ(heard, (std::vector<std::string>{"a loading"}));
  EXPECT_TRUE(console.lines().empty()) << console.lines()[0];
}

TEST_F(BlocTest, DestroyingTheControllerStopsItsHandlingsSafely) {
  auto bloc = std::make_unique<CounterBloc>();
  auto sub = record(*bloc);
  bloc->add(Load{"a", 100});
  runPendingWork();
  // This is unique_ptr's reset, which destroys the controller while its handling waits in the 100
  // ms delay; bloc.reset() in the next test is the controller's own.
  bloc.reset();
  fake->advance(200ms);  // the handling resumes into nothing
  EXPECT_EQ(heard, (std::vector<std::string>{"a loading"}));
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(BlocTest, ResetAnnouncesTheInitialStateAndAnEndedSubscriptionHearsNothing) {
  CounterBloc bloc;
  auto sub = record(bloc);
  bloc.add(Load{"a", 0});
  fake->advance(1ms);
  bloc.reset();
  EXPECT_EQ(bloc.state().text, "initial");
  runPendingWork();
  EXPECT_EQ(heard.back(), "initial");
  sub.cancel();
  bloc.add(Load{"b", 0});
  fake->advance(1ms);
  // "b loading" and "b done" were emitted after the cancel, so the last text heard stays the old
  // one while the state moves on.
  EXPECT_EQ(heard.back(), "initial");
  EXPECT_EQ(bloc.state().text, "b done");
}
