#pragma once
// Awaitables and scheduling on the GLib main loop.
//
//   post(fn)            runs fn soon, before timers and redraws, in posting order
//                       (the run time's microtasks: stream and notification delivery)
//   co_await nextTurn() resumes on a later turn of the loop (a zero-delay timer)
//   co_await afterFrame() resumes after pending redraws and layout have run
//   co_await delay(ms)  resumes after ms on the process clock
//   Timer               a cancellable one-shot callback that ends with its owner

#include <coroutine>
#include <functional>

#include "platform/async/clock.h"

namespace till {

void post(std::function<void()> fn);

// Runs the main loop until no work is pending, without blocking. Tests and FakeClock use it.
void runPendingWork();

struct DelayAwaiter {
  Millis delay;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};
inline DelayAwaiter delay(Millis ms) { return DelayAwaiter{ms}; }
inline DelayAwaiter nextTurn() { return DelayAwaiter{Millis(0)}; }

struct AfterFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};
inline AfterFrameAwaiter afterFrame() { return {}; }

// Calls a function after a delay unless cancelled or destroyed first.
class Timer {
 public:
  Timer() = default;
  Timer(Millis delay, std::function<void()> fn);
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel();
  bool pending() const { return *live_; }

 private:
  std::weak_ptr<Clock> clock_;
  Clock::TimerId id_ = 0;
  std::shared_ptr<bool> live_ = std::make_shared<bool>(false);
};

}  // namespace till
