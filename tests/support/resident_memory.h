#pragma once
// This process's resident memory as /proc/self/status tells it, in bytes.

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

namespace till::test {

// The field's value in bytes: "VmHWM:" (the peak) or "VmRSS:" (the size now); 0 when absent.
inline std::size_t residentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  return 0;
}

}  // namespace till::test
