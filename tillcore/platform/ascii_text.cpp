/*
 * Works byte by byte, so multi-byte UTF-8 characters pass through intact.
 */
#include "platform/ascii_text.h"

namespace till {

std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace till
