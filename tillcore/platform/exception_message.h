#pragma once
// The text of a caught failure, for a notice or the console.

#include <exception>
#include <string>
#include <string_view>

namespace till {

// what() of a std::exception; otherNotice for anything else thrown (and for a null pointer).
std::string exceptionMessage(const std::exception_ptr& error, std::string_view otherNotice);

// The failure's type in readable form ("till::ApiError"), for the console's "Stack Trace "
// line: the build keeps no stack traces.
std::string exceptionTypeName(const std::exception& error);

}  // namespace till
