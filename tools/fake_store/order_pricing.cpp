/*
 * Prices a cart and formats amounts as HTML, working on loosely typed JSON in which a number may
 * arrive as a number or as text. The small readers turn a missing or unreadable amount into 0
 * instead of failing. priceOrder first sums the lines, because the coupon and each line's tax
 * reduction depend on the finished subtotal, then applies the manual discount and works out the
 * change. Intermediate sums stay unrounded; only the total and the balance are rounded to the
 * currency's decimals.
 */
#include "order_pricing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fake_store {
namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A number or a plain decimal text; nothing for anything else.
bool readNumber(const Json& v, double& out) {
  if (v.is_number()) {
    out = v.get<double>();
    return std::isfinite(out);
  }
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

double numberOr0(const Json& object, const char* key) {
  double v = 0;
  if (object.is_object() && object.contains(key) && readNumber(object[key], v)) return v;
  return 0;
}

std::string textAt(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return "";
  const Json& v = object[key];
  // A non-string is returned as its JSON text, so 2 and "2" read the same to callers.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

double roundTo(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;  // half away from zero
}

std::string fixed(double v, int decimals) {
  char buf[64];
  auto [p, ec] =
      std::to_chars(buf, buf + sizeof buf, roundTo(v, decimals), std::chars_format::fixed, decimals);
  return std::string(buf, p);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Stepping past the inserted text keeps the loop finite even when the replacement contains the
  // searched text.
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
}

}  // namespace

int currencyDecimals(const Json& currency) {
  int decimals = 2;
  const std::string text = textAt(currency, "currency_format_num_decimals");
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), decimals);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || decimals < 0 || decimals > 10)
    return 2;
  return decimals;
}

PricedOrder priceOrder(const Json& input, const Json& cart, const Json& coupons, int decimals) {
  PricedOrder order;
  struct Line {
    double total = 0, tax = 0;
  };
  std::vector<Line> taxed;
  for (const Json& line : cart) {
    PricedLine priced;
    if (line.contains("quantity") && line["quantity"].is_number_integer())
      priced.qty = line["quantity"].get<long long>();
    const double price = numberOr0(line, "price");
    double special = 0;
    // A special of 0 counts if the price is above 0; one equal to or above the price is ignored.
    const bool hasSpecial =
        line.contains("special") && readNumber(line["special"], special) && special < price;
    const double weight = numberOr0(line, "boughtWeight");
    const double w = weight > 0 ? weight : 1;
    // Price 10, special 8, weight 1.5 and quantity 2 give 12 per unit and a total of 24.
    priced.unitCharged = (hasSpecial ? special : price) * w;
    priced.total = static_cast<double>(priced.qty) * priced.unitCharged;
    order.subtotal += priced.total;
    taxed.push_back({priced.total, numberOr0(line, "tax") * static_cast<double>(priced.qty) * w});
    order.lines.push_back(priced);
  }

  const std::string code = lower(input.value("coupon_code", ""));
  if (!code.empty() && coupons.is_array()) {
    for (const Json& c : coupons) {
      if (lower(c.value("code", "")) != code) continue;
      const std::string type = textAt(c, "type");
      const double value = numberOr0(c, "price");
      if (type == "fixed_cart") order.coupon = value;
      if (type == "percent") order.coupon = order.subtotal * (value / 100);
      // The first coupon with a matching code ends the search, even if its type is neither of the
      // two and the coupon stays 0.
      break;
    }
  }
  for (const Line& line : taxed) {
    double share = 0;
    if (order.coupon > 0 && order.subtotal > 0 && line.total > 0)
      share = std::min(1.0, line.total / order.subtotal * order.coupon / line.total);
    order.tax += line.tax * (1 - share);
  }
  const double base = std::max(0.0, order.subtotal - order.coupon) + order.tax;
  // The discount is JSON text inside a string. With exceptions off, bad text yields a discarded
  // value, which fails is_object() and means no discount.
  Json discount = Json::parse(input.value("discount", "{}"), nullptr, false);
  if (discount.is_object()) {
    const std::string type = textAt(discount, "type");
    const double amount = numberOr0(discount, "amount");
    if (type == "Fixed") order.discount = amount;
    // The percentage is taken from the amount after coupon and including tax.
    if (type == "Percent") order.discount = base * (amount / 100);
  }
  order.total = roundTo(std::max(0.0, base - order.discount), decimals);
  order.cash = numberOr0(input, "cashPay");
  order.card = numberOr0(input, "cardPay");
  order.balance = std::max(0.0, roundTo(order.cash + order.card - order.total, decimals));
  return order;
}

std::string priceMarkup(double value, const Json& currency) {
  const int decimals = currencyDecimals(currency);
  // The sign is dropped here so that it can't disturb the digit grouping; it is put back below.
  std::string digits = fixed(std::fabs(value), decimals);
  std::string whole = digits.substr(0, digits.find('.'));
  std::string fraction = digits.find('.') == std::string::npos ? "" : digits.substr(digits.find('.') + 1);
  const std::string thousands = currency.value("currency_format_thousand_sep", ",");
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in wherever a multiple of three digits remains: 1234567 gets one before the
    // 2 and one before the 5.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += thousands;
    grouped += whole[i];
  }
  // The rounded value decides the sign, so -0.001 at two decimals shows as 0.00 without a minus.
  std::string amount = (value < 0 && roundTo(value, decimals) != 0 ? "-" : "") + grouped;
  if (!fraction.empty()) amount += currency.value("currency_format_decimal_sep", ".") + fraction;
  std::string pattern = currency.value("currency_format", "%s%v");
  replaceAll(pattern, "%s",
             "<span class=\"corvane-Price-currencySymbol\">" + currency.value("currency_format_symbol", "") +
                 "</span>");
  replaceAll(pattern, "%v", amount);
  return "<span class=\"corvane-Price-amount amount\"><bdi>" + pattern + "</bdi></span>";
}

}  // namespace fake_store
