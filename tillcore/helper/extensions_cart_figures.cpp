// The cart's figures: subtotal, coupon, tax, discount, grand total and the discount check.

#include <cmath>
#include <nlohmann/json.hpp>

#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// A map entry's text form read as a decimal number; 0 when missing or not a number.
double numberAt(const Json& map, const char* key) {
  // Indexing or searching something that is not an object is ruled out first, so a null coupon or
  // discount reads as 0.
  if (!map.is_object()) return 0;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return 0;
  if (it->is_number()) {
    double v = it->get<double>();
    return std::isfinite(v) ? v : 0;
  }
  if (it->is_string()) return parseDecimal(it->get_ref<const std::string&>()).value_or(0);
  return 0;
}

// Gives numbers their text form too, so a discount amount stored as 5 and one stored as "5" both
// reach isValidDiscount as text. Missing and null entries become the empty string, which matches
// no kind.
std::string textAt(const Json& map, const char* key) {
  if (!map.is_object()) return "";
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return JsonValue(*it).textForm();
}

}  // namespace

// Rounds by way of the fixed-decimal text and parses that back, so the number agrees with what the
// text shows. Infinity and NaN come back unchanged; callers that need a finite value must check
// for it themselves.
double roundMoney(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  double rounded = parseDecimal(fixedText(value, decimals)).value_or(value);
  return rounded == 0 ? 0.0 : rounded;  // no negative zero
}

double roundMoney(double value) { return roundMoney(value, currencyDecimals(storedCurrencyFormat())); }

std::string moneyText(double value) {
  return fixedText(roundMoney(value), currencyDecimals(storedCurrencyFormat()));
}

std::optional<double> plainAmount(std::string_view text) { return parsePlainDecimal(text); }

// Trims the text, checks it against the currency's decimal marks and returns it with a decimal
// point, so with a comma currency "2,5" becomes "2.5". With the flag set, text carrying more
// decimals than the currency has is refused rather than cut.
std::optional<std::string> typedAmountText(std::string_view text, bool atMostCurrencyDecimals) {
  const CurrencyFormat format = storedCurrencyFormat();
  const std::string marks = typedDecimalMarks(format);
  const std::string_view typed = trimWhiteSpace(text);
  if (!parseTypedNumber(typed, marks)) return std::nullopt;
  if (atMostCurrencyDecimals &&
      leadingTypedNumber(typed, marks, currencyDecimals(format)).size() != typed.size())
    return std::nullopt;
  return withDecimalPoint(typed, marks);
}

// The sum is left unrounded; rounding here would shift the tax and discount that are derived from
// it.
double getCartTotal(const std::vector<CartModel>& lines) {
  double sum = 0;
  for (const CartModel& line : lines) sum += line.totalItemPrice();
  return sum;
}

// Expects the kind and value nested under "coupon". A percent value of 10 on a subtotal of 80
// gives 8. The result may exceed the subtotal; getCartTax and getGrandTotal each limit its effect.
double getCouponAmount(const Json& coupon, double subtotal) {
  if (!coupon.is_object()) return 0;
  auto entry = coupon.find("coupon");
  if (entry == coupon.end() || !entry->is_object()) return 0;
  const std::string kind = textAt(*entry, "type");
  const double value = numberAt(*entry, "price");
  if (kind == "fixed_cart") return value;
  if (kind == "percent") return subtotal * (value / 100);
  return 0;
}

double getCartTax(const std::vector<CartModel>& lines, const Json& coupon) {
  if (lines.empty()) return 0;
  const double subtotal = getCartTotal(lines);
  const double couponAmount = getCouponAmount(coupon, subtotal);
  double tax = 0;
  for (const CartModel& line : lines) {
    // completeLine stores a weight of 0.0 when a line has none, so 0 has to count as 1 here or
    // such a line would lose its tax.
    const double w = line.boughtWeight && *line.boughtWeight > 0 ? *line.boughtWeight : 1;
    const double t = line.tax && std::isfinite(*line.tax) ? *line.tax : 0;
    const double q = line.quantity ? static_cast<double>(*line.quantity) : 1;
    double e = t * q * w;
    if (couponAmount > 0 && subtotal > 0) {
      const double total = line.totalItemPrice();
      // The coupon is spread by each line's part of the subtotal. With lines of 30 and 70 and a
      // coupon of 20, the first line's share is 6, f is 6 / 30 = 0.2, and its tax falls to 80
      // percent.
      const double share = total / subtotal * couponAmount;
      // A coupon above the subtotal takes the whole line, never more: the tax stays >= 0.
      const double f = share > 0 ? std::min(1.0, share / total) : 0;
      e *= 1 - f;
    }
    tax += e;
  }
  return tax;
}

double getDiscountAmount(const Json& discount, double base) {
  if (!discount.is_object() || discount.empty()) return 0;
  const std::string kind = textAt(discount, "type");
  const double amount = numberAt(discount, "amount");
  if (kind == "Fixed") return amount;
  if (kind == "Percent") return base * (amount / 100);
  return 0;
}

// The order decides the result: coupon first, then tax, then the discount on the taxed sum. With a
// subtotal of 100, a coupon of 10 and a tax of 9, a 10 percent discount takes 9.9 of 99 and leaves
// 89.1. Both subtractions stop at 0.
double getGrandTotal(const std::vector<CartModel>& lines, const Json& coupon, const Json& discount) {
  if (lines.empty()) return 0;
  consoleLine("GlobalData.data.currentDiscount ==> " + toJsonText(discount));
  const double subtotal = getCartTotal(lines);
  const double base = std::max(0.0, subtotal - getCouponAmount(coupon, subtotal));
  const double withTax = base + getCartTax(lines, coupon);
  return std::max(0.0, withTax - getDiscountAmount(discount, withTax));
}

bool isValidDiscount(std::string_view type, std::string_view amount, double total) {
  const std::optional<double> value = plainAmount(amount);
  if (!value || !std::isfinite(*value) || *value <= 0) return false;
  double taken = 0;
  if (type == "Fixed") {
    taken = *value;
  } else if (type == "Percent") {
    taken = *value / 100 * total;
  }
  // Compares after rounding, so something payable must remain in the currency's decimals. With two
  // decimals, 9.996 off 10 leaves 0.004, which rounds to 0 and is refused, as is 100 percent.
  return roundMoney(total - taken) > 0;
}

// The discount is measured against the total without any discount, hence the empty object; passing
// the current one would subtract it twice. No discount counts as fitting.
bool discountStillFits(const std::vector<CartModel>& lines, const Json& coupon, const Json& discount) {
  if (!discount.is_object() || discount.empty()) return true;
  return isValidDiscount(textAt(discount, "type"), textAt(discount, "amount"),
                         getGrandTotal(lines, coupon, Json::object()));
}

}  // namespace till
