#pragma once
// Bloc<Event, State>: the controller base. Events go in with add(); states come out on a
// stream. Events are not queued: each handling starts when its event arrives, also while an
// earlier one still waits, so the states of overlapping events interleave in the order in
// which their steps complete. A handling that fails stops there: the failure is printed on
// the console and no further state follows from it. close() (or destruction) stops every
// running handling at its next step.

#include <functional>
#include <utility>

#include "platform/async/lifetime.h"
#include "platform/async/safe_call.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

template <class Event, class State>
class Bloc : public LifetimeOwner {
 public:
  using EventType = Event;
  using StateType = State;

  explicit Bloc(State initial) : initial_(initial), state_(std::move(initial)) {}
  Bloc(const Bloc&) = delete;
  Bloc& operator=(const Bloc&) = delete;
  virtual ~Bloc() = default;

  // Starts handling the event at once. Ignored once the controller is closed.
  void add(Event event) {
    if (closed_) return;
    spawn(run(std::move(event)));
  }

  // The latest state, changed at once by emit; listeners hear of it on a later step.
  const State& state() const { return state_; }
  // Every state emitted from now on, in order. A closed screen's subscription ends with it.
  [[nodiscard]] Subscription listen(std::function<void(const State&)> listener) {
    return states_.listen(std::move(listener));
  }

  // Back to the initial state, announced like any other (a screen's one-shot reset).
  void reset() { emit(initial_); }

  void close() {
    if (closed_) return;
    closed_ = true;
    endLifetime();
  }
  bool isClosed() const { return closed_; }

 protected:
  // One event's handling. A coroutine member, so it stops when the controller goes.
  virtual Task<> handle(Event event) = 0;

  void emit(State state) {
    if (closed_) return;
    state_ = std::move(state);
    states_.add(state_);
  }

 private:
  Task<> run(Event event) {
    try {
      co_await handle(std::move(event));
    } catch (const TaskCancelled&) {
      // Closed or destroyed meanwhile: nothing more to do.
    } catch (...) {
      reportFailure("Unhandled error in controller", std::current_exception());
    }
  }

  State initial_;
  State state_;
  Stream<State> states_;
  bool closed_ = false;
};

}  // namespace till
