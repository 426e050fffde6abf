/*
 * Swaps the TZ variable for the guard's lifetime, calling tzset() after each change so that the C
 * library's local time follows it.
 */
#pragma once
// Fixes TZ for one test and restores it afterwards.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace till::test {

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  // Empty when TZ was unset, which is restored by unsetting it.
  std::optional<std::string> old_;
};

}  // namespace till::test
