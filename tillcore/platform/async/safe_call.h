#pragma once
// Keeps exceptions out of GTK and GLib: an exception that crosses a C callback ends the
// process, so every callback handed to them runs through safeCall, and a failure becomes
// a console line naming where it happened.

#include <exception>
#include <string_view>
#include <utility>

namespace till {

// Prints "<where>: <message>" for the exception on the console.
void reportFailure(std::string_view where, std::exception_ptr error) noexcept;

template <class F>
void safeCall(std::string_view where, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    reportFailure(where, std::current_exception());
  }
}

}  // namespace till
