#pragma once
// The tendering screen's rules, apart from its widgets: the amount field's filter, the quick
// amounts, where a settled amount goes in the payment breakdown, the gateways offered and the
// checks before confirming.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Models/payment_model/payment_model.h"
#include "Models/text_map.h"
#include "helper/extensions.h"

namespace till {

// A cash tender when the list's first method has the slug "cash".
bool isCashTender(const std::vector<PaymentData>& methods);

// The leading part of the text that is an amount in the store's writing: digits, at most one
// decimal mark (typedDecimalMarks) and at most the currency's decimals: "12.345" gives "12.34",
// "12a" gives "12", "a12" gives ""; in a "," store "900,50" stays.
std::string filterAmountText(std::string_view text, const CurrencyFormat& format);
std::string filterAmountText(std::string_view text);

// The quick amounts for what remains to pay: exact, the next ten above the whole tens, and
// ten more (23.45 gives 23.45, 30, 40; 20 gives 20, 30, 40). None when nothing remains.
struct QuickAmounts {
  double exact;
  double nextTen;
  double nextTwenty;
};
std::optional<QuickAmounts> quickAmounts(double remaining);
// A quick amount as the field's text: the currency's decimals with the store's mark ("30.00",
// "30,00").
std::string quickAmountText(double amount);

// Applies a settled amount to the process-wide breakdown: the text (trimmed, its decimal mark
// written as "."; "" stores "0.00")
// under "Pay By Cash" for a cash tender, else "Pay By Other"; the other key stays. "Change" is
// what was tendered beyond the total ("0.00" when nothing).
void applyTenderedAmount(const std::vector<PaymentData>& methods, std::string_view text);

// The gateways of an other-methods tender: every method but "card", with its position.
std::vector<std::pair<int, PaymentData>> gatewayMethods(const std::vector<PaymentData>& methods);
// An other-methods tender with no gateway to choose takes its "card" method itself (a store
// that takes cards only); nothing when there is a gateway, no card method, or cash is tendered.
std::optional<PaymentData> fixedCardMethod(const std::vector<PaymentData>& methods);
// The logo asset for a slug (compared in lower case), "" when it has none.
std::string gatewayLogo(std::string_view slug);

// The notice that stops confirming, or none: nothing tendered, or no method chosen for a
// tender that is not cash.
std::optional<std::string> confirmRefusal(const TextMap& breakdown,
                                          const std::optional<PaymentData>& selected,
                                          const std::vector<PaymentData>& methods);

}  // namespace till
