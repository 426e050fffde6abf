/*
 * Schedules callbacks and coroutine resumptions on GLib's default main context. Posted functions
 * share one queue drained by a high-priority idle source, while delays and timers go through the
 * process clock and after-frame resumptions through a default-priority idle. A timer shares a flag
 * with its scheduled callback, which checks it before running anything.
 */
#include "platform/async/loop.h"

#include <glib.h>

#include <deque>

#include "platform/async/safe_call.h"

namespace till {
namespace {

struct PostQueue {
  std::deque<std::function<void()>> items;
  unsigned source = 0;
};

PostQueue& queue() {
  static PostQueue q;
  return q;
}

gboolean drainPosted(gpointer) {
  auto& q = queue();
  // Cleared before the work runs, so a function that posts gets a fresh source; that source finds
  // the queue empty if this pass already ran the work.
  q.source = 0;
  // Work posted while draining runs in this same pass, after what was already queued.
  while (!q.items.empty()) {
    auto fn = std::move(q.items.front());
    q.items.pop_front();
    safeCall("Posted work", fn);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void post(std::function<void()> fn) {
  auto& q = queue();
  q.items.push_back(std::move(fn));
  if (!q.source) q.source = g_idle_add_full(G_PRIORITY_HIGH, drainPosted, nullptr, nullptr);
}

void runPendingWork() {
  GMainContext* context = g_main_context_default();
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
}

void DelayAwaiter::await_suspend(std::coroutine_handle<> h) const {
  clock().schedule(delay, [h] { h.resume(); });
}

void AfterFrameAwaiter::await_suspend(std::coroutine_handle<> h) const {
  // Redraws run at a higher priority than the default idle, so this comes after them.
  auto* handle = new std::coroutine_handle<>(h);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        static_cast<std::coroutine_handle<>*>(data)->resume();
        return G_SOURCE_REMOVE;
      },
      handle, [](gpointer data) { delete static_cast<std::coroutine_handle<>*>(data); });
}

Timer::Timer(Millis delay, std::function<void()> fn) : clock_(currentClock()) {
  *live_ = true;
  // Held weakly, so the callback finds nothing to run once the timer is destroyed, even if the
  // clock still fires it.
  std::weak_ptr<bool> live = live_;
  id_ = clock().schedule(delay, [live, fn = std::move(fn)] {
    auto flag = live.lock();
    if (!flag || !*flag) return;
    *flag = false;
    fn();
  });
}

Timer::Timer(Timer&& other) noexcept : clock_(other.clock_), id_(other.id_), live_(std::move(other.live_)) {
  other.live_ = std::make_shared<bool>(false);
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    clock_ = other.clock_;
    id_ = other.id_;
    live_ = std::move(other.live_);
    other.live_ = std::make_shared<bool>(false);
  }
  return *this;
}

void Timer::cancel() {
  if (*live_) {
    // An id means something only to the clock that issued it, and that clock may be gone by now.
    if (auto c = clock_.lock()) c->cancel(id_);
  }
  *live_ = false;
}

}  // namespace till
