#pragma once
// The injectable clock: wall time and timers. The application uses the real clock (GLib
// timeouts); tests install a FakeClock and move time by hand, so the delays of the screens
// (3 s splash, 5 s loads, debounces, notice timings) run instantly and exactly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace till {

using Millis = std::chrono::milliseconds;

class Clock {
 public:
  using TimerId = std::uint64_t;
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t nowMs() const = 0;
  // Calls fn once, on the main loop, after the delay. Never calls it synchronously.
  virtual TimerId schedule(Millis delay, std::function<void()> fn) = 0;
  // A timer that already fired or was cancelled is ignored.
  virtual void cancel(TimerId id) = 0;
};

// The process's clock: the real one unless a test installed another.
Clock& clock();
std::shared_ptr<Clock> currentClock();
// Installs a clock (tests); null restores the real clock. Timers of the old clock are its own.
void setClock(std::shared_ptr<Clock> next);

class RealClock final : public Clock {
 public:
  ~RealClock() override;
  std::int64_t nowMs() const override;
  TimerId schedule(Millis delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;

 private:
  struct Pending;
  std::map<TimerId, unsigned> sources_;
  TimerId next_ = 1;
};

// Virtual time. Timers that are due fire from the main loop (so a zero delay behaves as on
// the real clock); advance() moves time forward and fires what falls due, in time order,
// letting the loop run its pending work between two timers.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t startMs = 1'765'000'000'000);
  ~FakeClock() override;
  std::int64_t nowMs() const override { return now_; }
  TimerId schedule(Millis delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;

  void advance(Millis by);
  void setNow(std::int64_t ms) { now_ = ms; }
  std::size_t pendingTimers() const { return timers_.size(); }

 private:
  void fireDue();
  void armIdle();

  std::int64_t now_;
  // Key: (due time, order of scheduling), so equal due times fire in scheduling order.
  std::map<std::pair<std::int64_t, TimerId>, std::function<void()>> timers_;
  std::map<TimerId, std::int64_t> dueOf_;
  TimerId next_ = 1;
  unsigned idleSource_ = 0;
};

}  // namespace till
