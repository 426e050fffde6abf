#include "Models/price_text/price_text.h"

#include "platform/decimal_text.h"

namespace till {

std::optional<double> readPriceText(std::string_view text) {
  std::optional<double> value = parsePlainDecimal(text);
  if (!value) return std::nullopt;
  // Significant digits: from the first non-zero digit to the last digit of the whole part, or
  // to the last non-zero digit of the fraction.
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::size_t wholeStart = whole.find_first_not_of('0');
  std::size_t digits = 0;
  if (wholeStart != std::string_view::npos) {
    digits = whole.size() - wholeStart + fraction.size();
  } else {
    std::size_t fractionStart = fraction.find_first_not_of('0');
    digits = fractionStart == std::string_view::npos ? 0 : fraction.size() - fractionStart;
  }
  if (digits > static_cast<std::size_t>(kMaxPriceDigits)) return std::nullopt;
  return value;
}

std::optional<double> readPrice(const JsonValue& value) {
  if (const std::string* text = value.asString()) return readPriceText(*text);
  if (!value.isNumber()) return std::nullopt;
  return readPriceText(value.textForm());
}

}  // namespace till
