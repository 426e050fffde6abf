/*
 * Runs delayed callbacks for the process through one replaceable clock. The real clock gives each
 * timer its own GLib source, while the fake one keeps a sorted queue and moves its time only in
 * advance(). Both run callbacks through safeCall on the main loop's side, and both forget a timer
 * before calling it.
 */
#include "platform/async/clock.h"

#include <glib.h>

#include "platform/async/loop.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

std::shared_ptr<Clock>& installed() {
  static std::shared_ptr<Clock> current = std::make_shared<RealClock>();
  return current;
}

}  // namespace

Clock& clock() { return *installed(); }
std::shared_ptr<Clock> currentClock() { return installed(); }

// Null puts a new real clock in place. A reference from clock() does not keep the replaced clock
// alive; the pointer from currentClock() does.
void setClock(std::shared_ptr<Clock> next) {
  installed() = next ? std::move(next) : std::make_shared<RealClock>();
}

struct RealClock::Pending {
  RealClock* owner;
  TimerId id;
  std::function<void()> fn;
};

// Removing a source also runs its destroy notify, which frees the Pending without calling its
// function.
RealClock::~RealClock() {
  for (auto& [id, source] : sources_) g_source_remove(source);
}

std::int64_t RealClock::nowMs() const { return g_get_real_time() / 1000; }

Clock::TimerId RealClock::schedule(Millis delay, std::function<void()> fn) {
  TimerId id = next_++;
  auto* pending = new Pending{this, id, std::move(fn)};
  unsigned source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<unsigned>(delay.count() < 0 ? 0 : delay.count()),
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        // Erased first, so a callback that cancels its own id finds nothing and does not remove
        // the running source.
        p->owner->sources_.erase(p->id);
        auto fn = std::move(p->fn);
        safeCall("Timer", fn);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  sources_[id] = source;
  return id;
}

void RealClock::cancel(TimerId id) {
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  g_source_remove(it->second);
  sources_.erase(it);
}

FakeClock::FakeClock(std::int64_t startMs) : now_(startMs) {}

FakeClock::~FakeClock() {
  if (idleSource_) g_source_remove(idleSource_);
}

Clock::TimerId FakeClock::schedule(Millis delay, std::function<void()> fn) {
  TimerId id = next_++;
  std::int64_t due = now_ + (delay.count() < 0 ? 0 : delay.count());
  // The id is the second part of the key, so timers due at the same moment fire in the order they
  // were scheduled.
  timers_.emplace(std::make_pair(due, id), std::move(fn));
  dueOf_[id] = due;
  if (due <= now_) armIdle();
  return id;
}

void FakeClock::cancel(TimerId id) {
  auto it = dueOf_.find(id);
  if (it == dueOf_.end()) return;
  timers_.erase({it->second, id});
  dueOf_.erase(it);
}

void FakeClock::armIdle() {
  if (idleSource_) return;
  idleSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<FakeClock*>(data);
        // Cleared before firing, so a callback that schedules a timer due at once can arm a new
        // idle source.
        self->idleSource_ = 0;
        self->fireDue();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void FakeClock::fireDue() {
  while (!timers_.empty() && timers_.begin()->first.first <= now_) {
    // Taken out of the queue before the call, so the callback may schedule or cancel freely; the
    // loop then looks at the new front.
    auto node = timers_.extract(timers_.begin());
    dueOf_.erase(node.key().second);
    safeCall("Timer", node.mapped());
    runPendingWork();
  }
}

void FakeClock::advance(Millis by) {
  std::int64_t target = now_ + by.count();
  runPendingWork();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    // Time stops at each due moment: in advance(100) from 0, a timer at 30 that schedules another
    // 50 later sees that one fire at 80. The max keeps an overdue timer from turning time back.
    now_ = std::max(now_, timers_.begin()->first.first);
    fireDue();
  }
  now_ = target;
  runPendingWork();
}

}  // namespace till
