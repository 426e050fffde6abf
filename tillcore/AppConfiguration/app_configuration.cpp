#include "AppConfiguration/app_configuration.h"

#include <algorithm>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/decimal_text.h"
#include "platform/html_text.h"

namespace till {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsAt(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && isDigitChar(text[end])) ++end;
  return end - pos;
}

// A group separator at pos: "." or "," (one byte) or any white space; 0 when none.
std::size_t groupSeparatorAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '.' || text[pos] == ',') return 1;
  return whiteSpaceAt(text, pos);
}

void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// The inner markup of the first span start tag whose double-quoted class attribute contains
// the symbol class, up to the next span end tag (letter case ignored): markup that the HTML
// parser could not make an element of.
std::optional<std::string> rawSymbolSpan(std::string_view markup) {
  std::string folded = asciiLower(std::string(markup));
  std::string wanted = asciiLower(std::string(kCurrencySymbolClass));
  std::size_t pos = 0;
  while ((pos = folded.find("<span", pos)) != std::string::npos) {
    std::size_t tagEnd = folded.find('>', pos);
    if (tagEnd == std::string::npos) return std::nullopt;
    std::string_view tag = std::string_view(folded).substr(pos, tagEnd - pos);
    bool matches = false;
    for (std::size_t attr = tag.find("class=\""); attr != std::string_view::npos && !matches;
         attr = tag.find("class=\"", attr + 1)) {
      std::size_t valueStart = attr + 7;
      std::size_t valueEnd = tag.find('"', valueStart);
      if (valueEnd == std::string_view::npos) break;
      matches = tag.substr(valueStart, valueEnd - valueStart).find(wanted) != std::string_view::npos;
    }
    if (matches) {
      std::size_t close = folded.find("</span>", tagEnd + 1);
      if (close == std::string::npos) return std::nullopt;
      return std::string(markup.substr(tagEnd + 1, close - tagEnd - 1));
    }
    pos += 5;
  }
  return std::nullopt;
}

// Leading (or trailing) run of characters that are neither ASCII digits nor white space.
std::string leadingSymbolRun(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !isDigitChar(text[end]) && whiteSpaceAt(text, end) == 0) ++end;
  return std::string(text.substr(0, end));
}

std::string trailingSymbolRun(std::string_view text) {
  // Walk forward to find where the last run starts, since white space can be several bytes.
  std::size_t runStart = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t space = whiteSpaceAt(text, pos);
    if (space > 0 || isDigitChar(text[pos])) {
      pos += space > 0 ? space : 1;
      runStart = pos;
    } else {
      ++pos;
    }
  }
  return std::string(text.substr(runStart));
}

std::string strippedOfAmountCharacters(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t space = whiteSpaceAt(text, pos);
    if (space > 0) {
      pos += space;
      continue;
    }
    char c = text[pos];
    if (!isDigitChar(c) && c != '.' && c != ',' && c != '-' && c != '+') out += c;
    ++pos;
  }
  return std::string(trimWhiteSpace(out));
}

std::string inPattern(std::string pattern, const std::string& amount, std::string_view symbol) {
  replaceEvery(pattern, "%v", amount);
  replaceEvery(pattern, "%s", symbol);
  replaceEvery(pattern, "&nbsp;", " ");
  return pattern;
}

}  // namespace

std::optional<FoundAmount> findAmount(std::string_view text, std::string_view decimalSep) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t pos = i;
    bool negative = false;
    if ((text[pos] == '-' || text[pos] == '+') && pos + 1 < text.size() && isDigitChar(text[pos + 1])) {
      negative = text[pos] == '-';
      ++pos;
    }
    if (!isDigitChar(text[pos])) continue;
    std::size_t run = digitsAt(text, pos);
    std::string integer(text.substr(pos, run));
    std::size_t end = pos + run;
    // Groups of three, each after its own separator.
    std::vector<char> separators;
    if (run <= 3) {
      while (true) {
        std::size_t sep = groupSeparatorAt(text, end);
        if (sep == 0 || digitsAt(text, end + sep) < 3) break;
        separators.push_back(sep == 1 ? text[end] : ' ');
        integer += text.substr(end + sep, 3);
        end += sep + 3;
      }
    }
    std::string fraction;
    if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') && isDigitChar(text[end + 1])) {
      std::size_t digits = digitsAt(text, end + 1);
      fraction = std::string(text.substr(end + 1, digits));
      end += 1 + digits;
    }
    // A lone point after comma groups (or alone, "1.234") is the decimal point where the
    // store writes decimals with a point; points that repeat only group.
    if (fraction.empty() && !separators.empty() && separators.back() == '.' &&
        std::count(separators.begin(), separators.end(), '.') == 1 && decimalSep == ".") {
      fraction = integer.substr(integer.size() - 3);
      integer.resize(integer.size() - 3);
    }
    std::string number = (negative ? "-" : "") + integer + (fraction.empty() ? "" : "." + fraction);
    return FoundAmount{i, end - i, parseDecimal(number).value_or(0)};
  }
  return std::nullopt;
}

std::optional<double> markupAmount(std::string_view markup, const CurrencyFormat& format) {
  std::string text = html::rootText(markup);
  replaceAll(text, kNoBreakSpace, " ");
  std::optional<FoundAmount> found = findAmount(text, format.decimalSep.value_or("."));
  if (!found) return std::nullopt;
  // The markup reader knows the signs written before a symbol.
  const std::string plain = extractPriceFromHtml(markup);
  if (found->value > 0 && !plain.empty() && plain.front() == '-') return -found->value;
  return found->value;
}

std::string extractPriceAndCurrency(std::optional<std::string_view> markup, const CurrencyFormat& format) {
  if (!markup || markup->empty()) return "";
  std::string text(*markup);
  replaceEvery(text, "&amp;#", "&#");

  html::ClassText parsed = html::textWithClass(text, kCurrencySymbolClass);
  std::string symbol = parsed.classText ? std::string(trimWhiteSpace(*parsed.classText)) : "";
  std::string plain = parsed.text;
  replaceEvery(plain, kNoBreakSpace, " ");
  plain = std::string(trimWhiteSpace(plain));

  std::optional<FoundAmount> amount = findAmount(plain, format.decimalSep.value_or("."));

  if (symbol.empty()) {
    if (std::optional<std::string> inner = rawSymbolSpan(text)) {
      symbol = std::string(trimWhiteSpace(html::rootText(*inner)));
    } else if (amount) {
      std::string_view view(plain);
      std::string_view after = trimWhiteSpace(view.substr(amount->start + amount->length));
      std::string_view before = trimWhiteSpace(view.substr(0, amount->start));
      symbol = leadingSymbolRun(after);
      if (symbol.empty()) symbol = trailingSymbolRun(before);
      if (symbol.empty()) symbol = strippedOfAmountCharacters(plain);
    }
  }

  if (!amount) {
    // No amount: the pattern with an empty amount, or nothing without one.
    std::string pattern = format.pattern.value_or("%s%v");
    if (pattern.find("%v") == std::string::npos || pattern.find("%s") == std::string::npos) return "";
    return inPattern(std::move(pattern), "", symbol);
  }
  return amountWithSymbol(amount->value, symbol, format);
}

std::string amountWithSymbol(double value, std::string_view symbol, const CurrencyFormat& format) {
  // Grouped and with the store's separators; a sign on a zero amount only confuses ("-0.00").
  const std::string amountText = formatAmount(value, format);
  std::string pattern = format.pattern.value_or("%s%v");
  if (pattern.find("%v") != std::string::npos && pattern.find("%s") != std::string::npos)
    return inPattern(std::move(pattern), amountText, symbol);
  return amountText + " " + std::string(symbol);
}

std::string amountWithSymbol(double value, std::string_view symbol) {
  return amountWithSymbol(value, symbol, storedCurrencyFormat());
}

std::string extractPriceAndCurrency(std::optional<std::string_view> markup) {
  return extractPriceAndCurrency(markup, storedCurrencyFormat());
}

}  // namespace till
