#pragma once
// The console's lines as a test sees them: collected while the capture lives, then the console
// goes back to the sink it had before.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace till::test {

class ConsoleCapture {
 public:
  ConsoleCapture() {
    previous_ = setConsoleSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~ConsoleCapture() { setConsoleSink(std::move(previous_)); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  ConsoleSink previous_;
  std::vector<std::string> lines_;
};

}  // namespace till::test
