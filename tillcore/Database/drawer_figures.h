#pragma once
// What one order left in the drawer, read from its parts: the day's figures and the counter's
// rows add these up, so that other payments never count as cash.

#include <string_view>

#include "Models/order_model/order_model.h"

namespace till {

struct OrderTakings {
  double total = 0;
  double cashPart = 0;   // what was handed over in cash
  double otherPart = 0;  // what was paid by any other method
  double change = 0;     // handed back
  double cash = 0;       // the cash kept: the cash part less the change
  double other = 0;      // the other part kept
  double kept() const { return cash + other; }
};

// An order with parts ("cashPay" or the store's "cashPay_html", "cardPay" or "cardPay_html"; a
// part counts when one of them is above 0): the change is what both parts hand over beyond
// the total, taken from the cash first. An order without parts counts by its mode: the
// tendered amount less the change, as cash for "cash" (in any letter case), otherwise as
// other. The markup is read with the store's separators. Throws std::invalid_argument for a
// total or a tendered amount that is no number.
OrderTakings orderTakings(const OrdersData& order, std::string_view decimalSep, std::string_view thousandSep);

}  // namespace till
