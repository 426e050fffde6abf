#include "Database/format_timestamp.h"

#include <cstdint>
#include <optional>

#include "platform/async/clock.h"
#include "platform/date_format.h"

namespace till {
namespace {

constexpr std::int64_t kLimitMs = 8'640'000'000'000'000;
constexpr const char* kPattern = "E MMM d, yyyy";
constexpr const char* kOrderDayPattern = "E MMM dd, yyyy";

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

// The milliseconds of a whole number, or nothing for any other text. A value beyond the date
// range (however many digits) counts as no number: an offline order's key is shown on tiles
// while they are built, so a damaged key must still give a date.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kLimitMs) return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::string formatTimestamp(std::string_view text) {
  std::optional<std::int64_t> ms = wholeNumber(text);
  return formatDate(ms ? *ms : clock().nowMs(), kPattern);
}

std::optional<std::string> offlineOrderDate(std::string_view zephId) {
  std::string digits;
  for (std::size_t i = 0; i < zephId.size();) {
    if (zephId.substr(i, 5) == "zeph_") {
      i += 5;
    } else {
      digits += zephId[i++];
    }
  }
  std::optional<std::int64_t> ms = wholeNumber(digits);
  if (!ms) return std::nullopt;
  return formatDate(*ms, kOrderDayPattern);
}

std::string todayOrderDate() { return formatDate(clock().nowMs(), kOrderDayPattern); }

}  // namespace till
