// The tendering screen's rules: the amount filter, the quick amounts, the breakdown a settled
// amount leaves, the gateways and the checks before confirming.

#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

#include <gtest/gtest.h>

#include "Database/global_data.h"
#include "support/process_state.h"
#include "support/sale_inputs.h"

using namespace till;

namespace {

// Checks the tendering rules as plain functions, without a bloc or a window. The amount filter,
// quick amounts, gateway list and logos are tested by input and result. The breakdown tests write
// through applyTenderedAmount into the payment details of GlobalData and read the stored texts
// back, so their fixture resets the process state around each test and starts from a total of
// 23.45.
PaymentData method(const char* slug) { return test::paymentMethod(slug, slug, slug); }

const std::vector<PaymentData> kCash{method("cash")};
// Holds no cash method, so its amounts go under "Pay By Other"; the card entry among them does not
// change that.
const std::vector<PaymentData> kOthers{method("card"), method("paypal"), method("stripe_cc")};

// For keys the breakdown already holds, since the found value is dereferenced directly.
std::string detail(const char* key) { return *GlobalData::data().paymentDetails().find(key); }

TEST(TenderRules, TheAmountFieldKeepsTheLeadingNumber) {
  // At most two decimals are kept, cut and not rounded. A leading letter or minus sign leaves
  // nothing, while an unfinished "12." or "." stays so that typing can go on.
  const std::pair<const char*, const char*> rows[] = {
      {"12.345", "12.34"}, {"12a", "12"},    {"a12", ""},    {"12.", "12."}, {".", "."},
      {".5", ".5"},        {"1.2.3", "1.2"}, {"007", "007"}, {"", ""},       {"-3", ""},
  };
  for (const auto& [typed, kept] : rows) EXPECT_EQ(filterAmountText(typed), kept) << typed;
}

TEST(TenderRules, QuickAmountsFollowWhatRemains) {
  // The next ten lies strictly above what remains, and the third amount is ten more: 23.45 gives
  // 30 and 40, and an even 20 also gives 30 and 40, not 20 again.
  const struct {
    double remaining;
    double exact, ten, twenty;
  } rows[] = {{23.45, 23.45, 30, 40}, {20, 20, 30, 40}, {13.45, 13.45, 20, 30}, {0.5, 0.5, 10, 20}};
  for (const auto& row : rows) {
    auto q = quickAmounts(row.remaining);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->exact, row.exact);
    EXPECT_EQ(q->nextTen, row.ten);
    EXPECT_EQ(q->nextTwenty, row.twenty);
  }
  // With nothing left to pay, or change due, no amounts are offered.
  EXPECT_FALSE(quickAmounts(0).has_value());
  EXPECT_FALSE(quickAmounts(-6.55).has_value());
  EXPECT_EQ(quickAmountText(30), "30.00");
}

class TenderBreakdown : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProcessState();
    GlobalData::data().setPaymentDetails("Total", "23.45");
  }
  void TearDown() override { test::resetProcessState(); }
};

TEST_F(TenderBreakdown, ASettledAmountGoesUnderItsTendersKeyWithTheChange) {
  // 30.00 less the total of 23.45 is 6.55.
  applyTenderedAmount(kCash, quickAmountText(30));
  EXPECT_EQ(detail("Pay By Cash"), "30.00");
  EXPECT_EQ(detail("Change"), "6.55");

  // Replaces the 30.00 instead of adding to it. 10 is less than the total, and the change stops at
  // zero rather than going negative.
  applyTenderedAmount(kCash, "10");
  EXPECT_EQ(detail("Change"), "0.00");
  // The spaces are trimmed before storing, and 10 + 13.45 meets the total exactly.
  applyTenderedAmount(kOthers, " 13.45 ");  // the other tile: the cash stays
  EXPECT_EQ(detail("Pay By Cash"), "10");
  EXPECT_EQ(detail("Pay By Other"), "13.45");
  EXPECT_EQ(detail("Change"), "0.00");

  // An empty field is stored as "0.00", not as an empty text.
  applyTenderedAmount(kOthers, "");
  EXPECT_EQ(detail("Pay By Other"), "0.00");
  applyTenderedAmount(kCash, ".");  // stored as typed, counts nothing
  EXPECT_EQ(detail("Pay By Cash"), ".");
  EXPECT_EQ(detail("Change"), "0.00");
  applyTenderedAmount(kCash, "100023.45");
  // A whole nonzero change is written with one decimal, unlike the zero change "0.00".
  EXPECT_EQ(detail("Change"), "100000.0");
}

// What the field keeps and what the breakdown then holds, in stores that write decimals
// differently: the amount is read as the cashier typed it, never as digits run together.
TEST_F(TenderBreakdown, TheStoresDecimalMarkIsTheAmountsPoint) {
  struct Case {
    CurrencyFormat format;
    const char* typed;
    const char* kept;    // the field's text
    const char* stored;  // "Pay By Cash"
    const char* change;  // against a total of 23.45
    const char* quick;   // quickAmountText(30)
  };
  const CurrencyFormat comma{"&euro;", "%v %s", "2", ".", ","};
  // With a decimal comma, the first comma or point is taken as the decimal mark, so "1.234,56"
  // ends at 1.23. With a decimal point, a comma ends the number, and "900,50" becomes 900. The
  // stored text uses a point in every row, and the decimals kept follow the format: 24.567 - 23.45
  // = 1.117 with three.
  const Case cases[] = {
      {comma, "900,50", "900,50", "900.50", "877.05", "30,00"},
      {comma, "900.50", "900.50", "900.50", "877.05", "30,00"},  // the numeric keypad's point
      {comma, "1.234,56", "1.23", "1.23", "0.00", "30,00"},
      {CurrencyFormat{"&#36;", "%s%v", "2", ",", "."}, "900,50", "900", "900", "876.55", "30.00"},
      {CurrencyFormat{"&euro;", "%v %s", "0", ".", ","}, "24,5", "24,", "24.", "1.0", "30"},  // total 23
      {CurrencyFormat{"&euro;", "%v %s", "3", ".", ","}, "24,5678", "24,567", "24.567", "1.117", "30,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    setCurrencyFormatSource([&] { return c.format; });
    // The format without decimals gets a whole total, so its row works out as 24 - 23 = 1.0.
    GlobalData::data().setPaymentDetails("Total", currencyDecimals(c.format) == 0 ? "23.0" : "23.45");
    const std::string kept = filterAmountText(c.typed);
    EXPECT_EQ(kept, c.kept);
    applyTenderedAmount(kCash, kept);
    EXPECT_EQ(detail("Pay By Cash"), c.stored);
    EXPECT_EQ(detail("Change"), c.change);
    EXPECT_EQ(quickAmountText(30), c.quick);
  }
  // The last source refers to a row local to this test, so it must be gone before the test
  // returns.
  setCurrencyFormatSource({});
}

TEST_F(TenderBreakdown, ConfirmingNeedsAnAmountAndForOtherTendersAMethod) {
  const TextMap& breakdown = GlobalData::data().paymentDetails();
  // The amount is checked even when a method is already selected.
  EXPECT_EQ(confirmRefusal(breakdown, method("cash"), kCash), "Please enter the amount to proceed!!");
  applyTenderedAmount(kCash, "0");  // "0" is not the text "0.00"
  EXPECT_EQ(confirmRefusal(breakdown, std::nullopt, kCash), std::nullopt);
  // The cash amount above satisfies the amount check, so what is refused here is the missing
  // choice. An empty method list is treated like other methods.
  EXPECT_EQ(confirmRefusal(breakdown, std::nullopt, kOthers), "Please select a payment method");
  EXPECT_EQ(confirmRefusal(breakdown, std::nullopt, {}), "Please select a payment method");
  EXPECT_EQ(confirmRefusal(breakdown, method("paypal"), kOthers), std::nullopt);
}

TEST(TenderRules, GatewaysLeaveOutCardAndTakeTheirLogoBySlug) {
  // The number paired with a gateway is its position in the full list, cards counted: paypal is 1
  // and upi is 3.
  auto gateways = gatewayMethods({method("card"), method("paypal"), method("card"), method("upi")});
  ASSERT_EQ(gateways.size(), 2u);
  EXPECT_EQ(gateways[0].first, 1);
  EXPECT_EQ(gateways[1].first, 3);
  EXPECT_TRUE(gatewayMethods({method("card")}).empty());
  // A store that takes cards only: the card method is taken without a choice.
  EXPECT_EQ(fixedCardMethod({method("card")})->paymentSlug, "card");
  // Several methods still count as card only; one method of another kind, as in the next two
  // checks, brings the choice back.
  EXPECT_EQ(fixedCardMethod({method("card"), method("card")})->paymentSlug, "card");
  EXPECT_FALSE(fixedCardMethod(kOthers));
  EXPECT_FALSE(fixedCardMethod({method("cash"), method("card")}));
  EXPECT_FALSE(fixedCardMethod({}));
  // The slug is matched by a part of it and without regard to case. "paypal_card" shows that
  // paypal is tried before card, and a slug without a match gives an empty path.
  const std::pair<const char*, const char*> logos[] = {
      {"PayPal_Express", "assets/images/paypal.png"}, {"payumoney", "assets/images/payuu.png"},
      {"stripe_cc", "assets/images/stripee.png"},     {"google_pay", "assets/images/goggle.png"},
      {"gpay", "assets/images/goggle.png"},           {"debit_card", "assets/images/card.png"},
      {"paypal_card", "assets/images/paypal.png"},    {"upi", ""},
  };
  for (const auto& [slug, logo] : logos) EXPECT_EQ(gatewayLogo(slug), logo) << slug;
}

}  // namespace
