#pragma once
// The "Rounding" row of an order's documents (the details page, the receipt, the invoice).
// Each row above the total is shown rounded to the currency's decimals, and the store rounds
// its total once: the shown rows can miss the shown total by a cent. Every document then shows
// the same difference, just above the total, so that what it shows adds up.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/order_model/order_model.h"
#include "helper/extensions.h"

namespace till {

// The shown total minus the sum of the shown rows (each signed: a deduction negative), all at
// `decimals`. Nothing when they add up, or when the gap is larger than their rounding can make
// (half a unit of the last decimal for each row): that is something the rows do not name.
std::optional<double> roundingBetween(const std::vector<double>& shownRows, double shownTotal, int decimals);

// A created order: its subtotal, less its discount, plus each of its tax lines, against its
// formatted total (its plain total when that is absent), each read from the store's markup.
// Nothing without a subtotal or a total.
std::optional<double> orderRounding(const OrdersData& order, const CurrencyFormat& format);

// The tax an offline order's documents show: each cart line's tax as charged, rounded as its
// own receipt row shows it, summed.
double shownOfflineTax(const std::vector<CartModel>& lines, int decimals);
// An order kept offline: the subtotal of its lines, plus their shown tax, less a "Fixed"
// discount, against the total charged. A percentage discount shows no amount, so its rows
// cannot add up to anything: nothing then.
std::optional<double> offlineOrderRounding(const std::vector<CartModel>& lines,
                                           const nlohmann::ordered_json& discount, double total,
                                           const CurrencyFormat& format);

// The row's figure, signed as the discount rows write theirs: "- " or "+ " before the amount
// shown of the difference's size (`shownSize`, in the document's own money format).
std::string roundingText(double difference, const std::string& shownSize);

}  // namespace till
