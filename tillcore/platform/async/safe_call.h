#pragma once
// Keeps exceptions out of GTK and GLib: an exception that crosses a C callback ends the
// process, so every callback handed to them runs through safeCall, and a failure becomes
// a console line naming where it happened. A cancelled task's end (TaskCancelled) is quiet.

#include <exception>
#include <string_view>
#include <utility>

#include "platform/async/lifetime.h"

namespace till {

// Prints "<where>: <message>" for the exception on the console.
void reportFailure(std::string_view where, std::exception_ptr error) noexcept;

template <class F>
void safeCall(std::string_view where, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const TaskCancelled&) {
  } catch (...) {
    reportFailure(where, std::current_exception());
  }
}

// The backstop for signal handlers that run without safeCall: a failure that reaches glibmm's
// signal proxy becomes the same console line instead of ending the process. Installed once,
// on the main loop's thread, at start-up.
void installSignalBackstop();

}  // namespace till
