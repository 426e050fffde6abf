#pragma once
// Work asked for from inside an allocation, where widgets must not be put: it runs on the next
// idle turn, once however often it was asked for before that turn. Asked for again while it
// runs, it runs once more after. Nothing runs once the IdleOnce is gone.

#include <glibmm/main.h>

#include <functional>
#include <string>

#include "platform/async/safe_call.h"

namespace till {

class IdleOnce {
 public:
  // `what` names the work in the console line of a failure.
  IdleOnce(std::string what, std::function<void()> work) : what_(std::move(what)), work_(std::move(work)) {}
  IdleOnce(const IdleOnce&) = delete;
  IdleOnce& operator=(const IdleOnce&) = delete;
  ~IdleOnce() { pending_.disconnect(); }

  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    pending_ = Glib::signal_idle().connect([this] {
      scheduled_ = false;
      safeCall(what_, work_);
      return false;
    });
  }

 private:
  std::string what_;
  std::function<void()> work_;
  bool scheduled_ = false;
  sigc::connection pending_;
};

}  // namespace till
