/*
 * Reduces an order to four amounts, each rounded to the currency's decimals, with one overload per
 * kind of order. A created order is split by orderTakings; a kept order is worked out here from
 * its stored texts, and its change comes from parts that are already rounded.
 */
#include "helper/sale_figures.h"

#include <algorithm>
#include <stdexcept>

#include "Database/drawer_figures.h"
#include "platform/console.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

double amountOr0(const std::optional<std::string>& text) {
  return parseDecimal(text.value_or("")).value_or(0);
}

}  // namespace

SaleFigures saleFigures(const OrdersData& order, const CurrencyFormat& format) {
  const std::string decimalSep = format.decimalSep.value_or(".");
  const std::string thousandSep = format.thousandSep.value_or(",");
  OrderTakings taken;
  try {
    taken = orderTakings(order, decimalSep, thousandSep);
  } catch (const std::invalid_argument& e) {
    consoleLine(std::string("The order's total cannot be read: ") + e.what());
    // The order is const, so the retry clears the fields on a copy. An invalid_argument from this
    // second reading is not caught and reaches the caller.
    OrdersData withoutTotal = order;
    withoutTotal.orderTotal.reset();  // read as a total of 0
    withoutTotal.orderFormattedTotal.reset();
    withoutTotal.tendered = JsonValue();
    taken = orderTakings(withoutTotal, decimalSep, thousandSep);
  }
  const int decimals = currencyDecimals(format);
  return SaleFigures{roundMoney(taken.total, decimals), roundMoney(taken.cashPart, decimals),
                     roundMoney(taken.otherPart, decimals), roundMoney(taken.change, decimals)};
}

SaleFigures saleFigures(const OfflineOrderModel& order, const CurrencyFormat& format) {
  const CreateOrderInputModel input = order.offlineOrders.value_or(CreateOrderInputModel{});
  const int decimals = currencyDecimals(format);
  SaleFigures f;
  // A stored total that reads as 0 is still used; only absent or unreadable text leads to the
  // recalculation.
  if (std::optional<double> charged = parseDecimal(order.saleTotal.value_or(""))) {
    f.total = roundMoney(*charged, decimals);
  } else {
    auto problem = [](CreateOrderInputModel::Problem, const std::string& error) {
      consoleLine("The kept order's total is read from what can be read of it: " + error);
    };
    f.total = roundMoney(
        getGrandTotal(input.cartLines(problem), nlohmann::ordered_json::object(), input.discountMap(problem)),
        decimals);
  }
  f.cash = roundMoney(amountOr0(input.cashPay), decimals);
  f.other = roundMoney(amountOr0(input.cardPay), decimals);
  // Total 17.50 with cash 20.00 gives 2.50; cash 10.00 gives -7.50, which becomes 0.
  f.change = roundMoney(std::max(0.0, f.cash + f.other - f.total), decimals);
  return f;
}

}  // namespace till
