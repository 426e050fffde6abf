#include "platform/async/safe_call.h"

#include <string>

#include "platform/console.h"

namespace till {

void reportFailure(std::string_view where, std::exception_ptr error) noexcept {
  try {
    std::string message;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "unknown error";
    }
    consoleLine(std::string(where) + ": " + message);
  } catch (...) {
    // Out of memory while reporting: nothing more can be done safely.
  }
}

}  // namespace till
