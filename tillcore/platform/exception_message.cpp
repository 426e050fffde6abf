#include "platform/exception_message.h"

namespace till {

std::string exceptionMessage(const std::exception_ptr& error, std::string_view otherNotice) {
  if (!error) return std::string(otherNotice);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(otherNotice);
  }
}

}  // namespace till
