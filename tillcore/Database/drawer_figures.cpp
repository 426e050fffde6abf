// The open drawer's day figures: the stored drawer record with its totals recomputed from the
// orders of today (QuarnManager::getDrawerData).

#include "Database/drawer_figures.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "Database/format_timestamp.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Database/stored_json.h"
#include "platform/ascii_text.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/html_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// The grammar is checked before the number is read: no "inf", no "nan", no hex.
double parseFigure(const std::string& text) {
  std::optional<double> value = parseDecimal(text);
  if (!value) throw std::invalid_argument("Invalid double: " + text);
  return *value;
}

// Rounded half away from zero to the currency's decimals, in the system's number form ("230.0",
// "18.15"): a figure must never lose the cents the till took.
std::string figure(double value, int decimals) {
  return decimalText(parseDecimal(fixedText(value, decimals)).value_or(value));
}

// A drawer record from the stored value, or none when no drawer is open.
std::optional<CashDrawerModel> storedDrawer() {
  const std::string key(QuarnConstants::cashDrawerKey);
  std::shared_ptr<const QuarnValue> value = stored::read(key);
  if (!value || stored::isNullText(*value)) return std::nullopt;
  Json drawer = stored::decodeText(*value, key);
  return CashDrawerModel::fromJson(stored::requireObject(drawer, "The value under \"" + key + "\""));
}

Task<std::optional<CashDrawerModel>> computeFigures(QuarnManager::OrderSource source, int decimals,
                                                    std::string decimalSep, std::string thousandSep) {
  std::optional<CashDrawerModel> drawer = storedDrawer();
  if (!drawer) co_return std::nullopt;
  const double opening = parseFigure(drawer->openingAmount.value_or("0"));

  std::vector<OrdersData> orders;
  if (source) {
    orders = co_await source();
  } else {
    orders = co_await QuarnManager::db().getOrderList();
  }
  const std::string today = formatTimestamp(std::to_string(clock().nowMs()));
  developerLog("Today's date with the format is => " + today);

  double expected = opening, tenderedSum = 0, paid = 0, change = 0, cash = 0, other = 0;
  bool announced = false;
  for (const OrdersData& order : orders) {
    if (order.orderDate.value_or("") != today) continue;
    if (!announced) {
      consoleLine("Order list for today is not empty");
      announced = true;
    }
    const double total = parseFigure(order.orderTotal.value_or("0"));
    const double tendered = order.tendered.isNull() ? 0.0 : parseFigure(order.tendered.textForm());
    const OrderTakings taken = orderTakings(order, decimalSep, thousandSep);
    // The drawer holds the opening amount and the cash kept; other payments are not in it.
    expected += taken.cash;
    tenderedSum += tendered;
    paid += taken.kept();
    change += tendered - total;
    cash += taken.cash;
    other += taken.other;
  }

  drawer->totalChanges = figure(change, decimals);
  drawer->totalPaidAmount = figure(paid, decimals);
  drawer->totalAmount = figure(tenderedSum - change, decimals);
  drawer->grandTotal = drawer->totalAmount;
  drawer->expectedAmount = figure(expected, decimals);
  drawer->totalCash = figure(cash, decimals);
  drawer->totalOtherPayment = figure(other, decimals);
  drawer->difference = figure(expected - parseFigure(drawer->openingAmount.value_or("0")), decimals);
  co_return drawer;
}

}  // namespace

namespace {

// A part of an order: its plain amount, else the amount in its price markup; 0 when neither
// holds one.
double partOf(const JsonValue& plain, const std::optional<std::string>& markup, std::string_view decimalSep,
              std::string_view thousandSep) {
  if (!plain.isNull()) {
    if (std::optional<double> value = parseDecimal(plain.textForm())) return *value;
  }
  if (markup) {
    if (std::optional<double> value = firstLocalNumber(html::rootText(*markup), decimalSep, thousandSep))
      return *value;
  }
  return 0;
}

}  // namespace

OrderTakings orderTakings(const OrdersData& order, std::string_view decimalSep,
                          std::string_view thousandSep) {
  // "order_total" is a plain number; an order that has only the formatted total is read from it.
  double total = 0;
  if (order.orderTotal) {
    total = parseFigure(*order.orderTotal);
  } else if (order.orderFormattedTotal) {
    total = firstLocalNumber(html::rootText(*order.orderFormattedTotal), decimalSep, thousandSep).value_or(0);
  }
  const double cashPart = partOf(order.cashPay, order.cashPayHtml, decimalSep, thousandSep);
  const double otherPart = partOf(order.cardPay, order.cardPayHtml, decimalSep, thousandSep);
  OrderTakings taken;
  taken.total = total;
  if (cashPart > 0 || otherPart > 0) {
    taken.cashPart = cashPart;
    taken.otherPart = otherPart;
    taken.change = std::max(0.0, cashPart + otherPart - total);
    const double fromCash = std::min(cashPart, taken.change);
    taken.cash = cashPart - fromCash;
    taken.other = otherPart - (taken.change - fromCash);
    return taken;
  }
  const double tendered = order.tendered.isNull() ? 0.0 : parseFigure(order.tendered.textForm());
  taken.change = std::max(0.0, tendered - total);
  const double kept = tendered - taken.change;
  if (asciiLower(order.paymentMode.value_or("")) == "cash") {
    taken.cashPart = tendered;
    taken.cash = kept;
  } else {
    taken.otherPart = tendered;
    taken.other = kept;
  }
  return taken;
}

Task<std::optional<CashDrawerModel>> QuarnManager::getDrawerData(OrderSource orders, int decimals,
                                                                 std::string decimalSep,
                                                                 std::string thousandSep) {
  try {
    co_return co_await computeFigures(std::move(orders), decimals, std::move(decimalSep),
                                      std::move(thousandSep));
  } catch (const std::exception& e) {
    consoleLine(std::string("here is the exception fetching cash drawer data ") + e.what());
    throw;
  }
}

}  // namespace till
