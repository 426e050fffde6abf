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

// An amount the till computed itself (a line total, a subtotal, tax, a tender) in the same
// shape: the currency's decimals and separators (formatAmount) put into the store's pattern
// with the given symbol. Never
// goes through the markup reader, so a "," store reads "3.3000000000000003" as 3.30, not 3300.
std::string amountWithSymbol(double value, std::string_view symbol, const CurrencyFormat& format);
std::string amountWithSymbol(double value, std::string_view symbol);

// The first amount in a plain text and its value: an optional sign, digits in groups of three
// separated by ".", "," or a space, or one plain run of digits, then an optional fraction after
// "." or ",". decimalSep (the store's) settles "1.234": a decimal with ".", else grouped.
struct FoundAmount {
  std::size_t start = 0;
  std::size_t length = 0;
  double value = 0;
};
std::optional<FoundAmount> findAmount(std::string_view text, std::string_view decimalSep = ".");

// The amount a store's price markup shows, read in the store's writing (findAmount with its
// decimal separator); a minus before it or before its symbol ("-₹5", "₹-5") is kept. None when
// the text content holds no amount.
std::optional<double> markupAmount(std::string_view markup, const CurrencyFormat& format);

}  // namespace till
