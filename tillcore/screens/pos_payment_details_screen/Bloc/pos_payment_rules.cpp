/*
 * Works out the payment screen's figures and the order input from the cart lines, the payment
 * breakdown and the sale's coupon and discount. The breakdown holds amounts as text under names
 * such as "Pay By Cash"; they are parsed here for sums and passed on as text for the order's two
 * pay fields. Coupon, discount and order note are read from GlobalData at each call, so results
 * follow its state at that moment.
 */
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

#include <map>
#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "NetworkManger/api_client.h"
#include "helper/extensions.h"
#include "platform/decimal_text.h"
#include "platform/json_text.h"

namespace till {
namespace {

std::string textOr(const TextMap& breakdown, std::string_view key, const char* absent) {
  const std::string* text = breakdown.find(key);
  return text ? *text : absent;
}

}  // namespace

// A missing entry and a text that does not parse both count as 0, so sums need no check of their
// own.
double breakdownAmount(const TextMap& breakdown, std::string_view key) {
  const std::string* text = breakdown.find(key);
  return text ? parseDecimal(*text).value_or(0) : 0;
}

// If several methods have the slug "cash", the last one is kept. A method without a slug goes to
// the others, which keep their order.
PaymentSplit splitPayments(const std::vector<PaymentData>& methods) {
  PaymentSplit split;
  for (const PaymentData& m : methods) {
    if (m.paymentSlug == "cash") {
      split.cash = m;
    } else {
      split.others.push_back(m);
    }
  }
  return split;
}

// Cash and one card method give true; cash alone, or two methods without cash, give false.
bool showsPaymentTiles(const std::vector<PaymentData>& methods) {
  return methods.size() > 1 && splitPayments(methods).cash.has_value();
}

double remainingOf(const TextMap& breakdown) {
  return remainingAmount(
      std::map<std::string, std::string>(breakdown.entries.begin(), breakdown.entries.end()));
}

// Paying too much also counts as ready: a remaining amount of -5 passes, and so does exactly 0.
bool isReadyToPay(const TextMap& breakdown, const std::optional<PaymentData>& selected,
                  const std::vector<CartModel>& lines) {
  return !lines.empty() && selected && remainingOf(breakdown) <= 0;
}

bool isReadyToPay(const PaymentFigures& figures, const std::optional<PaymentData>& selected,
                  const std::vector<CartModel>& lines) {
  return !lines.empty() && selected && figures.remaining <= 0;
}

PaymentFigures paymentFigures(const std::vector<CartModel>& lines, const TextMap& breakdown) {
  GlobalData& data = GlobalData::data();
  PaymentFigures f;
  f.grandTotal = getGrandTotal(lines, data.couponData(), data.currentDiscount());
  f.remaining = remainingOf(breakdown);
  f.cash = breakdownAmount(breakdown, "Pay By Cash");
  f.other = breakdownAmount(breakdown, "Pay By Other");
  // A negative remainder is money to give back: -5 becomes a change of 5, while 0 or more gives no
  // change.
  f.change = f.remaining < 0 ? -f.remaining : 0;
  if (f.remaining > 0) {
    // With 20 still due, 10 in cash gives PartiallyPaid and no tender gives AwaitingPayment. The
    // tenders matter only while something is due.
    f.badge = f.cash + f.other > 0 ? TenderBadge::PartiallyPaid : TenderBadge::AwaitingPayment;
  } else {
    f.badge = TenderBadge::PaidInFull;
  }
  return f;
}

// Uses the breakdown as it stands now, which is why fetchCart stores the new "Total" before it
// asks for the figures.
PaymentFigures paymentFigures(const std::vector<CartModel>& lines) {
  return paymentFigures(lines, GlobalData::data().paymentDetails());
}

// Rounded before it becomes text, unlike the grandTotal of PaymentFigures, which is kept as
// getGrandTotal returns it.
std::string paymentTotalText(const std::vector<CartModel>& lines) {
  GlobalData& data = GlobalData::data();
  return decimalText(roundMoney(getGrandTotal(lines, data.couponData(), data.currentDiscount())));
}

// Must run before endSale, which clears the note, coupon and discount that are read here.
CreateOrderInputModel buildOrderInput(const std::vector<CartModel>& lines, const TextMap& breakdown,
                                      const std::optional<PaymentData>& selected,
                                      const std::optional<CustomersData>& customer) {
  GlobalData& data = GlobalData::data();
  const AppStoragePref& settings = appStoragePref();
  const CurrencyDetails currency = settings.getCurrencyData();
  nlohmann::ordered_json cart = nlohmann::ordered_json::array();
  for (const CartModel& line : lines) cart.push_back(line.toJson());

  CreateOrderInputModel input;
  // The pay fields take the breakdown's text unchanged, with "0.00" only when the entry is
  // missing; the tendered sum below parses the same entries.
  input.cardPay = textOr(breakdown, "Pay By Other", "0.00");
  input.cashPay = textOr(breakdown, "Pay By Cash", "0.00");
  input.cart = toJsonText(cart);
  input.currencyCode =
      CurrencyCode{extractPlainText(currency.currencyFormatSymbol.value_or("")), currency.corvaneCurrency};
  input.orderNote = data.pendingOrderNote;
  // With no method chosen, or one lacking a slug or name, the field is sent as empty text.
  input.paymentMode = selected ? selected->paymentSlug.value_or("") : "";
  input.paymentTitle = selected ? selected->paymentName.value_or("") : "";
  input.sourceType = CreateOrderInputModel::kSourceType;
  input.customerId = customer ? customer->id : std::nullopt;
  // A sum of two tenders carries binary digits (10.10 + 20.20): sent at the currency's decimals.
  input.tendered = decimalText(
      roundMoney(breakdownAmount(breakdown, "Pay By Cash") + breakdownAmount(breakdown, "Pay By Other")));
  input.discount = toJsonText(data.currentDiscount());
  input.couponCode = data.appliedCouponCode();
  input.userId = lenientUserId(settings.getUserId()).value_or(0);
  return input;
}

}  // namespace till
