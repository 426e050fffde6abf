#pragma once
// The payment screen's rules, apart from its widgets: how the methods split into the two
// tiles, when the sale is ready to pay, the "Total" it collects and the order input it sends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/payment_model/payment_model.h"
#include "Models/text_map.h"

namespace till {

struct PaymentSplit {
  std::optional<PaymentData> cash;  // the last method whose slug is exactly "cash"
  std::vector<PaymentData> others;  // every other method, in list order ("card" included)
};
PaymentSplit splitPayments(const std::vector<PaymentData>& methods);

// The two tiles show only with a cash method and more than one method in all.
bool showsPaymentTiles(const std::vector<PaymentData>& methods);

// A breakdown value read as a number; absent or no number counts 0.
double breakdownAmount(const TextMap& breakdown, std::string_view key);

// remainingAmount of a breakdown (Total less what was tendered, to cents).
double remainingOf(const TextMap& breakdown);

enum class TenderBadge { PartiallyPaid, AwaitingPayment, PaidInFull };

// The sale's figures as the checkout card shows them, from the lines and the process-wide
// breakdown, coupon and discount; the controllers hand them to the views in their states.
struct PaymentFigures {
  double grandTotal = 0;
  double remaining = 0;
  double cash = 0;
  double other = 0;
  double change = 0;
  TenderBadge badge = TenderBadge::PaidInFull;
  bool operator==(const PaymentFigures&) const = default;
};
PaymentFigures paymentFigures(const std::vector<CartModel>& lines, const TextMap& breakdown);
// The same with the process-wide breakdown as it is now.
PaymentFigures paymentFigures(const std::vector<CartModel>& lines);

// Ready when the sale has cart lines, a method is chosen and nothing remains to pay
// (remainingAmount of the breakdown is 0 or less).
bool isReadyToPay(const TextMap& breakdown, const std::optional<PaymentData>& selected,
                  const std::vector<CartModel>& lines);
bool isReadyToPay(const PaymentFigures& figures, const std::optional<PaymentData>& selected,
                  const std::vector<CartModel>& lines);

// "Total" of the breakdown for the lines: the grand total with the sale's coupon and discount,
// rounded to the currency's decimals, as decimalText (25 gives "25.0").
std::string paymentTotalText(const std::vector<CartModel>& lines);

// The order input of the sale: the breakdown's amounts, the lines (regular, then custom), the
// stored currency, the pending order note, the chosen method, the customer, the tendered sum,
// the sale's discount and the signed-in user (0 when the stored id is no whole number).
CreateOrderInputModel buildOrderInput(const std::vector<CartModel>& lines, const TextMap& breakdown,
                                      const std::optional<PaymentData>& selected,
                                      const std::optional<CustomersData>& customer);

}  // namespace till
