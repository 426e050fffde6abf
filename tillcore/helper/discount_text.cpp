/*
 * Turns a stored discount map into the text shown to the cashier. The type is read first and picks
 * the branch: a percentage keeps its stored digits, while a fixed amount is parsed and formatted
 * as a price, or shown as stored when it cannot be parsed.
 */
#include "helper/discount_text.h"

#include <nlohmann/json.hpp>

#include "Models/json_value.h"
#include "platform/decimal_text.h"
#include "platform/html_text.h"

namespace till {
namespace {

std::string amountTextOf(const nlohmann::ordered_json& discount) {
  if (!discount.is_object()) return "";
  auto it = discount.find("amount");
  return it == discount.end() ? "" : JsonValue(*it).textForm();
}

// A missing type, or one that is not a string, gives "", which matches neither kind.
std::string typeOf(const nlohmann::ordered_json& discount) {
  if (!discount.is_object()) return "";
  auto it = discount.find("type");
  return it != discount.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

// A type of "Fixed" already proves that the value is an object, so the amount can be looked up
// directly.
std::optional<double> fixedDiscountAmount(const nlohmann::ordered_json& discount) {
  if (typeOf(discount) != "Fixed") return std::nullopt;
  auto amount = discount.find("amount");
  if (amount == discount.end()) return std::nullopt;
  if (amount->is_number()) return amount->get<double>();
  if (amount->is_string()) return parseDecimal(amount->get<std::string>());
  return std::nullopt;
}

// Replaces the first point only and adds no grouping: "1234.5" becomes "1234,5" with a ","
// separator.
std::string inStoreWriting(std::string_view number, const CurrencyFormat& format) {
  std::string text(number);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, format.decimalSep.value_or("."));
  return text;
}

std::string getDiscountText(const nlohmann::ordered_json& discount) {
  return getDiscountText(discount, storedCurrencyFormat());
}

std::string getDiscountText(const nlohmann::ordered_json& discount, const CurrencyFormat& format) {
  const std::string type = typeOf(discount);
  if (type == "Percent") return "- " + inStoreWriting(amountTextOf(discount), format) + "% ";
  if (type != "Fixed") return std::string(20, '0');
  if (std::optional<double> amount = fixedDiscountAmount(discount))
    return "- " + formatPrice(*amount, format);
  // The symbol may be stored as HTML, so "&#8377;" is turned into "₹" here.
  const std::string symbol = format.symbol ? html::rootText(*format.symbol) : "";
  return "- " + symbol + amountTextOf(discount) + " ";
}

// The sign is judged from the markup and not from the shown text: "-₹5.00" yields -5, so no second
// minus is added.
std::string asDeduction(std::string_view markup, std::string shown) {
  const std::optional<double> amount = parseDecimal(extractPriceFromHtml(markup));
  if (amount && *amount > 0) return "- " + shown;
  return shown;
}

}  // namespace till
