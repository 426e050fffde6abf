#pragma once
// Amounts as the cashier sees them, in the store's currency format, and two small display
// helpers. Pure functions of their input and the stored currency configuration, which is read
// afresh at every call (the overloads without a CurrencyFormat).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AppConstants/app_colors.h"

namespace till {

// The fields of the store's currency configuration used for display: each the stored text,
// or nothing when absent.
struct CurrencyFormat {
  std::optional<std::string> symbol;       // currency_format_symbol, possibly HTML ("&#8377;")
  std::optional<std::string> pattern;      // currency_format: "%s" symbol, "%v" amount ("%s%v")
  std::optional<std::string> numDecimals;  // currency_format_num_decimals (2)
  std::optional<std::string> thousandSep;  // currency_format_thousand_sep (",")
  std::optional<std::string> decimalSep;   // currency_format_decimal_sep (".")
};

// The settings store's currency configuration (AppStoragePref::getCurrencyData): its default
// when nothing is stored, and also when the stored one cannot be read.
CurrencyFormat storedCurrencyFormat();
// Replaces where the stored configuration is read from (tests); empty restores the store.
void setCurrencyFormatSource(std::function<CurrencyFormat()> source);

// The number of decimals of a configuration: 2 when absent, not an integer, or outside 0..20.
int currencyDecimals(const CurrencyFormat& format);

// An amount in the store's format: 1234.5 gives "₹1,234.50" with the defaults.
std::string formatPrice(double value, const CurrencyFormat& format);
std::string formatPrice(double value);
// A price text, plain or HTML: its text content stripped to digits, "." and "-" (0 when that
// is no number).
std::string formatPrice(std::string_view text, const CurrencyFormat& format);
std::string formatPrice(std::string_view text);
inline std::string formatPrice(const char* text) { return formatPrice(std::string_view(text)); }
inline std::string formatPrice(const std::string& text) { return formatPrice(std::string_view(text)); }

// The first number in an HTML text's content ("" when none). An amount grouped with commas
// is taken whole, without the commas: "₹1,234.50" gives "1234.50".
std::string extractPriceFromHtml(std::string_view html);

// The text content of an HTML text's body ("" when there is none).
std::string extractPlainText(std::string_view html);

// The stored currency symbol as plain text ("" when absent).
std::string appCurrency();

// A decimal text with every "," removed first. Throws std::invalid_argument when the rest is
// no decimal number.
double toDouble(std::string_view text);

// Total − (Pay By Cash + Pay By Other) rounded to cents; a value that is absent or no decimal
// number counts as 0. Negative when more was tendered than due.
double remainingAmount(const std::map<std::string, std::string>& paymentDetails);

// "14:05:09" gives "2:05:09 PM". Throws std::invalid_argument for a text that is not a
// 24-hour time "HH:mm:ss".
std::string formatTime(std::string_view time);

// The colour of an order status (compared in lower case).
Color getStatusColor(std::string_view status);

}  // namespace till
