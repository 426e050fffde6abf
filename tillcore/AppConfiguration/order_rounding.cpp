/*
 * Finds the small gap between a total as shown and the sum of its rows as shown, each rounded to
 * the currency's decimals. Stored orders supply their rows as price markup, offline orders as cart
 * lines. Both paths enter discounts as negative rows and leave it to roundingBetween to decide
 * whether the gap is small enough to be rounding.
 */
#include "AppConfiguration/order_rounding.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "AppConfiguration/app_configuration.h"
#include "helper/discount_text.h"

namespace till {
namespace {

// Missing markup, or markup without an amount, counts as 0.
double shownMarkup(const std::optional<std::string>& markup, const CurrencyFormat& format, int decimals) {
  return roundMoney(markup ? markupAmount(*markup, format).value_or(0) : 0, decimals);
}

}  // namespace

std::optional<double> roundingBetween(const std::vector<double>& shownRows, double shownTotal, int decimals) {
  double sum = 0;
  for (double row : shownRows) sum += row;
  const double difference = roundMoney(shownTotal - sum, decimals);
  const double unit = std::pow(10.0, -decimals);
  // Rounding moves a row by at most half a unit, so the limit grows with the row count. With 2
  // decimals, rows 10.00, 0.33 and 0.33 against 10.67 leave 0.01, within 0.015; a gap of 0.02
  // gives none. The 1e-9 absorbs binary error at the limit.
  if (difference == 0 || std::fabs(difference) > unit * 0.5 * static_cast<double>(shownRows.size()) + 1e-9)
    return std::nullopt;
  return difference;
}

std::optional<double> orderRounding(const OrdersData& order, const CurrencyFormat& format) {
  const std::optional<std::string>& total =
      order.orderFormattedTotal ? order.orderFormattedTotal : order.orderTotal;
  if (!order.cartSubtotal || !total) return std::nullopt;
  const int decimals = currencyDecimals(format);
  std::vector<double> rows{shownMarkup(order.cartSubtotal, format, decimals),
                           -shownMarkup(order.discount, format, decimals)};
  for (const TaxLines& tax : order.taxLines.value_or(std::vector<TaxLines>{}))
    rows.push_back(shownMarkup(tax.total, format, decimals));
  return roundingBetween(rows, shownMarkup(total, format, decimals), decimals);
}

double shownOfflineTax(const std::vector<CartModel>& lines, int decimals) {
  double shown = 0;
  // Rounds before adding: two taxes of 0.333 give 0.66, not 0.67.
  for (const CartModel& line : lines)
    shown += roundMoney(getCartTax({line}, nlohmann::ordered_json::object()), decimals);
  return roundMoney(shown, decimals);
}

std::optional<double> offlineOrderRounding(const std::vector<CartModel>& lines,
                                           const nlohmann::ordered_json& discount, double total,
                                           const CurrencyFormat& format) {
  if (lines.empty()) return std::nullopt;
  const int decimals = currencyDecimals(format);
  // The receipt's rows: one for each taxed line.
  std::vector<double> rows{roundMoney(getCartTotal(lines), decimals)};
  for (const CartModel& line : lines) {
    const double tax = getCartTax({line}, nlohmann::ordered_json::object());
    // An untaxed line adds no row, so it does not widen the limit either.
    if (tax > 0) rows.push_back(roundMoney(tax, decimals));
  }
  if (discount.is_object() && !discount.empty()) {
    const std::optional<double> fixed = fixedDiscountAmount(discount);
    // Without a fixed amount there is no discount row to subtract, so no gap can be worked out.
    if (!fixed) return std::nullopt;
    rows.push_back(-roundMoney(*fixed, decimals));
  }
  return roundingBetween(rows, roundMoney(total, decimals), decimals);
}

std::string roundingText(double difference, const std::string& shownSize) {
  // The sign comes from the difference alone, so shownSize should carry none.
  return (difference < 0 ? "- " : "+ ") + shownSize;
}

}  // namespace till
