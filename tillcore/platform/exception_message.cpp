/*
 * Turns a caught failure into text: its message, found by rethrowing the pointer and catching it
 * by type, or its demangled type name.
 */
#include "platform/exception_message.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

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

std::string exceptionTypeName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // A failed demangling falls back to the raw name; free accepts null.
  std::string out = status == 0 && readable ? readable : mangled;
  std::free(readable);
  return out;
}

}  // namespace till
