#include "platform/async/safe_call.h"

#include <glibmm/exceptionhandler.h>

#include <string>

#include "platform/console.h"
#include "platform/exception_message.h"

namespace till {

void reportFailure(std::string_view where, std::exception_ptr error) noexcept {
  try {
    consoleLine(std::string(where) + ": " + exceptionMessage(error, "unknown error"));
  } catch (...) {
    // Out of memory while reporting: nothing more can be done safely.
  }
}

void installSignalBackstop() {
  Glib::add_exception_handler([] {
    try {
      throw;
    } catch (const TaskCancelled&) {
    } catch (...) {
      reportFailure("Unhandled error in signal handler", std::current_exception());
    }
  });
}

}  // namespace till
