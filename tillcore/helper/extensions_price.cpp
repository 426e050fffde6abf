/*
 * Converts between numbers, the text shown for them and the text found in markup or typed into
 * fields, following the store's currency format. The format comes from an installed source if
 * there is one and otherwise from the settings, with a built-in default when those cannot be read.
 * Overloads without a format argument fetch it anew on each call and pass it on. An amount gets
 * its fixed decimals first, then its separators, and last the pattern with the symbol. Helpers for
 * payment rests, joined text, times, status colours and lower-casing stand at the end.
 */
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Database/app_storage.h"
#include "Models/configuration_model/configuration_model.h"
#include "Models/price_text/price_text.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/html_text.h"

namespace till {
namespace {

// Held inside a function so that it exists on first use, whatever the order in which static
// objects are set up. It stays empty until setCurrencyFormatSource fills it.
std::function<CurrencyFormat()>& formatSource() {
  static std::function<CurrencyFormat()> source;
  return source;
}

}  // namespace

CurrencyFormat currencyFormatOf(const CurrencyDetails& details) {
  CurrencyFormat f;
  f.symbol = details.currencyFormatSymbol;
  f.pattern = details.currencyFormat;
  f.numDecimals = details.currencyFormatNumDecimals;
  f.thousandSep = details.currencyFormatThousandSep;
  f.decimalSep = details.currencyFormatDecimalSep;
  return f;
}

namespace {

// The settings store's currency part. One that cannot be read gives the built-in default,
// so that prices always show; the console says so once.
CurrencyFormat settingsFormat() {
  try {
    return currencyFormatOf(appStoragePref().getCurrencyData());
  } catch (const std::exception& e) {
    static bool told = false;
    if (!told) {
      told = true;
      consoleLine(std::string("The stored currency format cannot be read (") + e.what() +
                  "); prices use the built-in one");
    }
    return currencyFormatOf(CurrencyDetails::builtInDefault());
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// A minus sign ("-" or U+2212) right before the number at pos, or before the currency symbol
// in front of it ("-₹5", "₹-5"), that does not end a word ("abc-5" and "12-5" are no sign).
bool negativeBefore(std::string_view text, std::size_t pos) {
  constexpr std::string_view kMinus = "\u2212";
  // Positions are bytes: "-" takes one, U+2212 takes three in UTF-8, so the length has to be
  // returned for the caller to look past the sign.
  auto signEndingAt = [&](std::size_t end) -> std::size_t {  // the sign's length, 0 for none
    if (end >= 1 && text[end - 1] == '-') return 1;
    if (end >= kMinus.size() && text.substr(end - kMinus.size(), kMinus.size()) == kMinus)
      return kMinus.size();
    return 0;
  };
  auto signAt = [&](std::size_t end) {
    std::size_t length = signEndingAt(end);
    return length > 0 && (end == length || !isWordChar(text[end - length - 1]));
  };
  if (signAt(pos)) return true;
  // Back over one currency symbol: characters that are neither word characters, blanks nor signs.
  std::size_t start = pos;
  // Goes back byte by byte, which also covers symbols of several bytes such as "₹", and halts
  // behind a sign. In "-₹5" it stops right after the minus; in "5 ₹7" the blank ends it and no
  // sign is found.
  while (start > 0 && signEndingAt(start) == 0) {
    char c = text[start - 1];
    if (isWordChar(c) || c == ' ' || c == '.' || c == ',') break;
    --start;
  }
  return start < pos && signAt(start);
}

// Moves on past the inserted text, so a replacement that contains the search text is not replaced
// again. The search text must not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// Thousands separators before every complete group of three digits; a sign stays in front.
std::string groupThousands(std::string_view integer, std::string_view separator) {
  std::string_view sign;
  if (!integer.empty() && (integer.front() == '-' || integer.front() == '+')) {
    sign = integer.substr(0, 1);
    integer.remove_prefix(1);
  }
  std::string out(sign);
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A separator goes in wherever the digits left are a multiple of three: for 1234567 that is
    // before the second digit (6 left) and the fifth (3 left), giving 1,234,567.
    if (i > 0 && (integer.size() - i) % 3 == 0) out += separator;
    out += integer[i];
  }
  return out;
}

// "-0.00" is shown as "0.00": a sign on a zero amount only confuses.
std::string withoutNegativeZero(std::string fixed) {
  // The sign goes only if nothing but zeros and points follow it: "-0.00" loses it, "-0.01" keeps
  // it.
  if (!fixed.empty() && fixed.front() == '-' && fixed.find_first_not_of("0.", 1) == std::string::npos) {
    fixed.erase(0, 1);
  }
  return fixed;
}

std::string plainSymbol(const CurrencyFormat& format) {
  return format.symbol ? html::rootText(*format.symbol) : "";
}

std::string applyPattern(const CurrencyFormat& format, const std::string& symbol, const std::string& amount) {
  std::string pattern = format.pattern.value_or("%s%v");
  // A pattern lacking either placeholder would drop the amount or the symbol, so it is passed over
  // and the symbol is put in front.
  if (pattern.find("%v") == std::string::npos || pattern.find("%s") == std::string::npos)
    return symbol + amount;
  // The amount goes in before the symbol, so a symbol that happens to contain "%v" is not filled
  // with the amount.
  replaceAll(pattern, "%v", amount);
  replaceAll(pattern, "%s", symbol);
  replaceAll(pattern, "&nbsp;", " ");
  return pattern;
}

double readOrZero(const std::map<std::string, std::string>& details, const std::string& key) {
  auto it = details.find(key);
  if (it == details.end()) return 0;
  return parseDecimal(it->second).value_or(0);
}

// Returns -1 when the text is too short, has a non-digit or exceeds max. It checks the length
// itself, so formatTime may call it before checking the whole text.
int twoDigits(std::string_view text, std::size_t at, int max) {
  if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1])) return -1;
  int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return value > max ? -1 : value;
}

}  // namespace

// An installed source goes before the settings. Setting an empty function brings the settings
// back.
CurrencyFormat storedCurrencyFormat() {
  if (formatSource()) return formatSource()();
  return settingsFormat();
}

void setCurrencyFormatSource(std::function<CurrencyFormat()> source) { formatSource() = std::move(source); }

// Accepts surrounding blanks, a plus sign and leading zeros, so " +03 " gives 3. Missing,
// non-numeric and out-of-range values such as "25" give 2. The limit of three characters also
// keeps the sum from overflowing.
int currencyDecimals(const CurrencyFormat& format) {
  if (!format.numDecimals) return 2;
  std::string_view text = trimWhiteSpace(*format.numDecimals);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 3) return 2;
  int value = 0;
  for (char c : text) {
    if (!isDigit(c)) return 2;
    value = value * 10 + (c - '0');
  }
  // Fixed decimals exist only for 0..20; outside that the default is the sensible reading.
  return value <= 20 ? value : 2;
}

// Rounds first and then splits at the point, so a carry is already in the digits being grouped.
// With "." for thousands, "," for decimals and two decimals, 1234.5 becomes "1.234,50". With no
// decimals there is no point and no decimal separator.
std::string formatAmount(double value, const CurrencyFormat& format) {
  const std::string fixed = withoutNegativeZero(fixedText(value, currencyDecimals(format)));
  const auto point = std::find(fixed.begin(), fixed.end(), '.');
  std::string amount = groupThousands(std::string(fixed.begin(), point), format.thousandSep.value_or(","));
  if (point != fixed.end()) amount += format.decimalSep.value_or(".") + std::string(point + 1, fixed.end());
  return amount;
}

std::string formatPrice(double value, const CurrencyFormat& format) {
  return applyPattern(format, plainSymbol(format), formatAmount(value, format));
}

// Uses the shortest text, without fixed decimals or grouping: 2 stays "2", and 1.5 becomes "1,5"
// with a comma currency.
std::string formatQuantity(double value, const CurrencyFormat& format) {
  std::string text = shortestText(value);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, format.decimalSep.value_or("."));
  return text;
}

std::string formatQuantity(double value) { return formatQuantity(value, storedCurrencyFormat()); }

std::string typedDecimalMarks(const CurrencyFormat& format) {
  const std::string separator = format.decimalSep.value_or(".");
  // The currency's own mark comes first because fieldNumberText writes the first one; the point
  // stays accepted beside it. Separators that are longer than one byte or a digit leave only the
  // point.
  if (separator.size() == 1 && separator != "." && !isDigit(separator[0])) return separator + ".";
  return ".";
}

std::string typedDecimalMarks() { return typedDecimalMarks(storedCurrencyFormat()); }

// Leaves out the thousands separators and uses a mark that typed input accepts, so the text can
// stand in an editable field.
std::string fieldNumberText(double value, int decimals, const CurrencyFormat& format) {
  std::string text = withoutNegativeZero(fixedText(value, decimals));
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text[point] = typedDecimalMarks(format)[0];
  return text;
}

std::string formatPrice(double value) { return formatPrice(value, storedCurrencyFormat()); }

std::string formatPrice(std::string_view text, const CurrencyFormat& format) {
  std::string content = html::rootText(text);
  std::string kept;
  for (char c : content) {
    // Commas are dropped, so "1,234.50" is read as 1234.50: the input must use the point for
    // decimals, whatever the target format. Text that yields no number is shown as a price of 0.
    if (isDigit(c) || c == '.' || c == '-') kept += c;
  }
  return formatPrice(parseDecimal(kept).value_or(0), format);
}

std::string formatPrice(std::string_view text) { return formatPrice(text, storedCurrencyFormat()); }

// A price that cannot be read shows "N/A", unlike the text overload of formatPrice, which shows
// zero.
std::string formatPriceValue(const JsonValue& price, const CurrencyFormat& format) {
  std::optional<double> value = readPrice(price);
  return value ? formatPrice(*value, format) : "N/A";
}

std::string formatPriceValue(const JsonValue& price) {
  return formatPriceValue(price, storedCurrencyFormat());
}

// Finds the first number in the text that is not part of a word and returns it with a point for
// decimals and no commas, or an empty string if there is none.
std::string extractPriceFromHtml(std::string_view markup) {
  std::string text = html::rootText(markup);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The check of the character before skips digits inside words: in "A45 7.50" both the 4 and
    // the 5 are passed over and 7.50 is found.
    if (!isDigit(text[i]) || (i > 0 && isWordChar(text[i - 1]))) continue;
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    std::string number = text.substr(i, end - i);
    // Comma groups of exactly three digits belong to the amount.
    if (end - i <= 3) {
      // Takes groups while they are complete and gives the last one back if another digit follows
      // it. "1,234,567" yields 1234567, but "1,234,5678" stops at 1234 and "1,2345" at 1.
      std::size_t groupsEnd = end;
      while (groupsEnd + 4 <= text.size() && text[groupsEnd] == ',' && isDigit(text[groupsEnd + 1]) &&
             isDigit(text[groupsEnd + 2]) && isDigit(text[groupsEnd + 3])) {
        groupsEnd += 4;
      }
      while (groupsEnd > end && groupsEnd < text.size() && isDigit(text[groupsEnd])) groupsEnd -= 4;
      for (std::size_t g = end; g < groupsEnd; g += 4) number += text.substr(g + 1, 3);
      end = groupsEnd;
    }
    // A point counts only with a digit behind it, so the full stop in "costs 5." is not taken
    // along.
    if (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
      std::size_t fraction = end + 1;
      while (fraction < text.size() && isDigit(text[fraction])) ++fraction;
      number += text.substr(end, fraction - end);
    }
    // The sign is looked up from the number's start in the text, since a currency symbol may stand
    // between the two.
    return (negativeBefore(text, i) ? "-" : "") + number;
  }
  return "";
}

std::string extractPlainText(std::string_view markup) { return html::bodyText(markup); }

std::string appCurrency() {
  CurrencyFormat format = storedCurrencyFormat();
  return format.symbol ? extractPlainText(*format.symbol) : "";
}

// Unlike readOrZero this throws on text that is no number, so callers must be ready for
// std::invalid_argument. Commas are dropped wherever they stand: "1,234.5" gives 1234.5.
double toDouble(std::string_view text) {
  std::string withoutCommas;
  for (char c : text) {
    if (c != ',') withoutCommas += c;
  }
  std::optional<double> value = parseDecimal(withoutCommas);
  if (!value) throw std::invalid_argument("Invalid double: " + std::string(text));
  return *value;
}

// Missing or unreadable entries count as 0. A negative result means more was paid than due: a
// total of 50 with 30 in cash and 25 by other means gives -5.
double remainingAmount(const std::map<std::string, std::string>& details) {
  double rest = readOrZero(details, "Total") -
                (readOrZero(details, "Pay By Cash") + readOrZero(details, "Pay By Other"));
  // To the currency's decimals: a store with three keeps its third in the change.
  double rounded = roundMoney(rest);
  return rounded == 0 ? 0.0 : rounded;  // no negative zero for a sale paid exactly
}

std::string joinPresentParts(std::initializer_list<LinePart> parts) {
  std::string line;
  for (const LinePart& part : parts) {
    // Blank parts are left out together with their separator. A separator stands before its own
    // part, so the first part present never shows one.
    if (part.text.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    if (!line.empty()) line += part.separator;
    line += part.text;
  }
  return line;
}

std::string formatTime(std::string_view time) {
  // The fields have fixed places in HH:mm:ss; the length and the colons are checked with them
  // below, so "9:05:00" is refused.
  int hours = twoDigits(time, 0, 23);
  int minutes = twoDigits(time, 3, 59);
  int seconds = twoDigits(time, 6, 59);
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || hours < 0 || minutes < 0 || seconds < 0) {
    throw std::invalid_argument("Trying to read HH:mm:ss from " + std::string(time));
  }
  // Hours 0 and 12 both leave 0 when divided by 12 and must show as 12: "00:05:09" becomes
  // "12:05:09 AM" and "13:05:09" becomes "1:05:09 PM".
  int hour12 = hours % 12 == 0 ? 12 : hours % 12;
  return std::to_string(hour12) + ":" + std::string(time.substr(3, 2)) + ":" +
         std::string(time.substr(6, 2)) + (hours < 12 ? " AM" : " PM");
}

Color getStatusColor(std::string_view status) {
  std::string lower(status);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "completed" || lower == "processing") return Color{0xFF4CAF50};
  if (lower == "on-hold") return Color{0xFFFF9800};
  if (lower == "cancelled") return Color{0xFFF44336};
  if (lower == "refunded") return Color{0xFF673AB7};
  // Has the colour digits of on-hold and differs from it only in the top byte, so the two should
  // be changed together.
  if (lower == "pending") return Color{0xB3FF9800};
  return Color{0xFF000000};
}

// Lower-cases by Unicode rules, beyond A to Z, and expects valid UTF-8. The length is passed
// because a string_view need not end in a zero byte. GLib allocates the result, so it is copied
// and then released with g_free.
std::string toLowerText(std::string_view text) {
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(down);
  g_free(down);
  return out;
}

}  // namespace till
