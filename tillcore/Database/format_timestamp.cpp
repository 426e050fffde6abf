#include "Database/format_timestamp.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/async/clock.h"
#include "platform/date_format.h"

namespace till {
namespace {

constexpr std::int64_t kLimitMs = 8'640'000'000'000'000;
constexpr const char* kPattern = "E MMM d, yyyy";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The digits' value, or nothing when the text is not a whole number. A value beyond the date
// range (however many digits) is a range error, not "not a number".
std::optional<std::int64_t> wholeNumber(std::string_view text, std::string_view original) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  bool tooFar = false;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (!tooFar) {
      value = value * 10 + (c - '0');
      if (value > kLimitMs) tooFar = true;
    }
  }
  if (tooFar) {
    throw std::out_of_range("Invalid value: Not in inclusive range -8640000000000000..8640000000000000: " +
                            std::string(trim(original)));
  }
  return negative ? -value : value;
}

}  // namespace

std::string formatTimestamp(std::string_view text) {
  std::optional<std::int64_t> ms = wholeNumber(text, text);
  return formatDate(ms ? *ms : clock().nowMs(), kPattern);
}

}  // namespace till
