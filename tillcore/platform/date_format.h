#pragma once
// Formats an instant with an ICU date pattern ("E MMM d, yyyy", "MMM d yyyy", "HH:mm:ss",
// "h:mm:ss a", ...) in US English, in the local time zone as TZ names it now. The calendar is
// the proleptic Gregorian one, so dates before 1582 are not switched to the Julian calendar.

#include <cstdint>
#include <string>
#include <string_view>

namespace till {

// epochMs: milliseconds since 1970-01-01T00:00:00Z. Throws std::runtime_error when ICU
// refuses the pattern.
std::string formatDate(std::int64_t epochMs, std::string_view pattern);

}  // namespace till
