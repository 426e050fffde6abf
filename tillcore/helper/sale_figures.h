#pragma once
// The money of one finished sale as every page and document shows it: what it cost, what was
// handed over in cash and otherwise, and the change. Read from the order itself, never from
// the process-wide breakdown, so a page made later shows the same figures.

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "helper/extensions.h"

namespace till {

struct SaleFigures {
  double total = 0;
  double cash = 0;   // handed over in cash
  double other = 0;  // paid by any other method
  double change = 0;
};

// A created order: its parts as the drawer reads them (orderTakings), the markup with the
// format's separators. An order whose total is no number gives its parts against a total of 0
// (with a console line).
SaleFigures saleFigures(const OrdersData& order, const CurrencyFormat& format);
// A kept order: the total charged ("saleTotal"; for an order kept before it was stored, the
// grand total of its lines and discount), "cashPay", "cardPay" and what they hand over beyond
// the total, at the currency's decimals.
SaleFigures saleFigures(const OfflineOrderModel& order, const CurrencyFormat& format);

}  // namespace till
