#pragma once
// Weak guards for coroutines. A class whose coroutines must not outlive it derives from
// LifetimeOwner: every Task coroutine that is a member of such a class (or takes one, or a
// Guard, as an argument) checks after each resumption that its owner is still there, and
// when it is gone the coroutine unwinds with TaskCancelled instead of touching it.

#include <memory>

namespace till {

// The quiet end of a task whose owner is gone. Not a failure, so it derives from nothing that
// a `catch (const std::exception&)` takes; a catch-all that goes on after a failure rethrows it.
struct TaskCancelled {};

// A weak view of an owner's lifetime, taken while the owner is alive.
class Guard {
 public:
  Guard() = default;
  explicit Guard(std::weak_ptr<void> token) : token_(std::move(token)), armed_(true) {}
  bool armed() const { return armed_; }
  bool alive() const { return !armed_ || !token_.expired(); }

 private:
  std::weak_ptr<void> token_;
  bool armed_ = false;
};

class LifetimeOwner {
 public:
  LifetimeOwner() : token_(std::make_shared<char>()) {}
  // A copy is a new owner: coroutines of the original are not tied to it.
  LifetimeOwner(const LifetimeOwner&) : LifetimeOwner() {}
  LifetimeOwner& operator=(const LifetimeOwner&) { return *this; }
  ~LifetimeOwner() = default;

  Guard guard() const { return Guard(token_ ? std::weak_ptr<void>(token_) : std::weak_ptr<void>()); }

 protected:
  // Ends the lifetime early (a closed controller): running coroutines stop at their next step.
  void endLifetime() { token_.reset(); }
  bool lifetimeEnded() const { return !token_; }

 private:
  std::shared_ptr<char> token_;
};

}  // namespace till
