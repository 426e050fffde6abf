#pragma once
// Stream<T>: a broadcast of values. add() never calls a listener itself: each value is
// delivered on the loop (post), to the listeners that were subscribed when it was added, in
// subscription order, skipping any whose subscription ended meanwhile. A Subscription ends
// its listener when destroyed, so a closed screen never receives a callback.
//
// A stream made with Stream<T>::Latest (or given a first value) keeps its latest value and
// hands it, on the loop, to every new listener first; later values follow in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/loop.h"
#include "platform/async/safe_call.h"

namespace till {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (cancel_) {
      auto fn = std::move(cancel_);
      cancel_ = nullptr;
      fn();
    }
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class T>
class Stream {
 public:
  using Listener = std::function<void(const T&)>;

  struct Latest {};

  Stream() : core_(std::make_shared<Core>()) {}
  // Keeps the latest value for new listeners; none until the first add().
  explicit Stream(Latest) : Stream() { core_->keepsLatest = true; }
  // Keeps the latest value for new listeners, starting with this one.
  explicit Stream(Latest, T first) : Stream(Latest{}) { core_->latest = std::move(first); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { core_->closed = true; }

  [[nodiscard]] Subscription listen(Listener fn) {
    auto slot = std::make_shared<Slot>(Slot{std::move(fn), true});
    core_->slots.push_back(slot);
    std::weak_ptr<Core> weakCore = core_;
    std::weak_ptr<Slot> weakSlot = slot;
    if (core_->latest) {
      post([slot, value = *core_->latest] {
        if (slot->active) safeCall("Stream listener", [&] { slot->fn(value); });
      });
    }
    return Subscription([weakCore, weakSlot] {
      auto s = weakSlot.lock();
      if (s) s->active = false;
      if (auto c = weakCore.lock()) {
        std::erase_if(c->slots, [&](const auto& p) { return p == s; });
      }
    });
  }

  void add(T value) {
    if (core_->closed) return;
    if (core_->keepsLatest) core_->latest = value;
    auto targets = core_->slots;
    if (targets.empty()) return;
    post([targets = std::move(targets), value = std::move(value)] {
      for (auto& slot : targets) {
        if (!slot->active) continue;
        safeCall("Stream listener", [&] { slot->fn(value); });
      }
    });
  }

  std::size_t listenerCount() const { return core_->slots.size(); }
  // The latest value of a stream that keeps it; nothing before the first, or when it keeps none.
  const std::optional<T>& latest() const { return core_->latest; }

 private:
  struct Slot {
    Listener fn;
    bool active;
  };
  struct Core {
    std::vector<std::shared_ptr<Slot>> slots;
    bool closed = false;
    bool keepsLatest = false;
    std::optional<T> latest;
  };
  std::shared_ptr<Core> core_;
};

}  // namespace till
