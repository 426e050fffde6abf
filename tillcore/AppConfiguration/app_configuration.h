#pragma once
// Amount and currency symbol out of the store's price markup, written in the store's
// currency pattern: "<span class=\"corvane-Price-currencySymbol\">&#8377;</span>1,234.50"
// gives "₹1234.50" with the default pattern "%s%v".

#include <optional>
#include <string>
#include <string_view>

#include "helper/extensions.h"

namespace till {

inline constexpr std::string_view kCurrencySymbolClass = "corvane-Price-currencySymbol";

// "" for no text or an empty one. Never fails: every amount the pattern finds is readable.
std::string extractPriceAndCurrency(std::optional<std::string_view> markup, const CurrencyFormat& format);
std::string extractPriceAndCurrency(std::optional<std::string_view> markup);

// The first amount in a plain text and its value: an optional sign, digits in groups of three
// separated by ".", "," or a space, or one plain run of digits, then an optional fraction after
// "." or ",". decimalSep (the store's) settles "1.234": a decimal with ".", else grouped.
struct FoundAmount {
  std::size_t start = 0;
  std::size_t length = 0;
  double value = 0;
};
std::optional<FoundAmount> findAmount(std::string_view text, std::string_view decimalSep = ".");

}  // namespace till
