#pragma once
// Letter case of protocol texts (schemes, media types, cookie names, stored switches): only
// A-Z change, whatever the process locale says.

#include <string>

namespace till {

std::string asciiLower(std::string text);

}  // namespace till
