#pragma once
// The date line of the offline invoice and of the drawer's "today": "E MMM d, yyyy" in US
// English, local time (Mon Dec 14, 2026).

#include <optional>
#include <string>
#include <string_view>

namespace till {

// A whole number (optional sign, decimal digits, surrounding blanks allowed) within
// 8,640,000,000,000,000 ms of the epoch is read as milliseconds since the epoch; any other
// text, a number beyond that range among them, gives today's date from the process clock.
std::string formatTimestamp(std::string_view text);

// The day of an offline order in the order pages' pattern "E MMM dd, yyyy" (two-digit day):
// its local key with every "zeph_" taken out, read as epoch milliseconds. None when that is
// no whole number or lies beyond the date range.
std::optional<std::string> offlineOrderDate(std::string_view zephId);
// Today in the same pattern, from the process clock.
std::string todayOrderDate();

}  // namespace till
