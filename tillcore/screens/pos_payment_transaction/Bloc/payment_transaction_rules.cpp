/*
 * Holds the tendering rules as free functions: they clean the typed text, offer quick amounts,
 * pick the gateways and decide whether a tender can be confirmed. applyTenderedAmount is the one
 * that writes, into the breakdown in GlobalData; confirmRefusal judges a breakdown handed to it
 * and relies on the "0.00" that an empty amount is stored as.
 */
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

#include <cmath>

#include "Database/global_data.h"
#include "helper/extensions.h"
#include "platform/ascii_text.h"
#include "platform/decimal_text.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

namespace till {
bool isCashTender(const std::vector<PaymentData>& methods) {
  return !methods.empty() && methods.front().paymentSlug == "cash";
}

std::string filterAmountText(std::string_view text, const CurrencyFormat& format) {
  return leadingTypedNumber(text, typedDecimalMarks(format), currencyDecimals(format));
}

std::string filterAmountText(std::string_view text) { return filterAmountText(text, storedCurrencyFormat()); }

std::optional<QuickAmounts> quickAmounts(double remaining) {
  // Written as a negation so that NaN is refused along with zero and negative amounts.
  if (!(remaining > 0)) return std::nullopt;
  // Rounds down to whole tens: for 9.99 this is 0, so the offers are 9.99, 10 and 20.
  const double tens = std::trunc(remaining / 10) * 10;
  return QuickAmounts{remaining, tens + 10, tens + 20};
}

std::string quickAmountText(double amount) {
  const CurrencyFormat format = storedCurrencyFormat();
  return fieldNumberText(amount, currencyDecimals(format), format);
}

void applyTenderedAmount(const std::vector<PaymentData>& methods, std::string_view text) {
  GlobalData& data = GlobalData::data();
  const std::string amount = withDecimalPoint(trimWhiteSpace(text), typedDecimalMarks());
  data.setPaymentDetails(isCashTender(methods) ? "Pay By Cash" : "Pay By Other",
                         amount.empty() ? "0.00" : amount);
  // Read after the amount is stored, or the change would be that of the previous amount. With 20
  // to pay and "25" tendered, 5 is left over and goes under "Change"; an exact or short amount
  // gives "0.00".
  const double remaining = remainingOf(data.paymentDetails());
  data.setPaymentDetails("Change", remaining >= 0 ? "0.00" : decimalText(-remaining));
}

std::vector<std::pair<int, PaymentData>> gatewayMethods(const std::vector<PaymentData>& methods) {
  std::vector<std::pair<int, PaymentData>> out;
  for (std::size_t i = 0; i < methods.size(); ++i) {
    // The index is that in the full list, not among the gateways: for card, paypal the one entry
    // is paypal with 1.
    if (methods[i].paymentSlug != "card") out.emplace_back(static_cast<int>(i), methods[i]);
  }
  return out;
}

std::optional<PaymentData> fixedCardMethod(const std::vector<PaymentData>& methods) {
  if (isCashTender(methods) || !gatewayMethods(methods).empty()) return std::nullopt;
  // Past the check above the list is empty or holds nothing but "card" methods, so the first one
  // is taken.
  for (const PaymentData& m : methods) {
    if (m.paymentSlug == "card") return m;
  }
  return std::nullopt;
}

std::string gatewayLogo(std::string_view slug) {
  const std::string s = asciiLower(std::string(slug));
  static const std::pair<const char*, const char*> logos[] = {
      {"paypal", "assets/images/paypal.png"},  {"payu", "assets/images/payuu.png"},
      {"stripe", "assets/images/stripee.png"}, {"google", "assets/images/goggle.png"},
      {"gpay", "assets/images/goggle.png"},    {"card", "assets/images/card.png"},
  };
  // Matches a part of the slug and the first hit wins, so the order of the table counts:
  // "paypal_card" gets the paypal logo, not the card one.
  for (const auto& [part, logo] : logos) {
    if (s.find(part) != std::string::npos) return logo;
  }
  return "";
}

std::optional<std::string> confirmRefusal(const TextMap& breakdown,
                                          const std::optional<PaymentData>& selected,
                                          const std::vector<PaymentData>& methods) {
  const std::string* cash = breakdown.find("Pay By Cash");
  const std::string* other = breakdown.find("Pay By Other");
  // Both keys must be present and hold exactly this text; a breakdown without one of them passes
  // on to the method check.
  if (cash && other && *cash == "0.00" && *other == "0.00") return "Please enter the amount to proceed!!";
  if (!selected && !isCashTender(methods)) return "Please select a payment method";
  return std::nullopt;
}

}  // namespace till
