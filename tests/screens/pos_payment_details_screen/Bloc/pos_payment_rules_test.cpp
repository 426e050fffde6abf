// The payment screen's rules: the method split, readiness, "Total" and the order input.

#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "platform/json_text.h"
#include "screens/bloc_store_fixture.h"
#include "support/sale_inputs.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// Checks how the payment screen's rules sort the methods, decide that a sale can be paid, and turn
// cart lines, breakdown texts and the chosen method into an order input. The split and readiness
// rules get their values as arguments and run as plain tables. The total and the order input also
// depend on the discount, coupon, note and user id in shared state, so their tests use the store
// fixture and set that state before the call it should affect.
PaymentData method(const char* id, const char* slug) {
  return test::paymentMethod(id, slug, std::string(slug) + " name");
}

CartModel priceLine(double price, int quantity) {
  return CartModel::fromJson(
      Json{{"product_id", 101}, {"name", "Beans"}, {"price", price}, {"quantity", quantity}});
}

// "Change" stays "0.00" even in the row that tenders 30 for 25, so readiness has to come from the
// total and the two paid amounts.
TextMap breakdown(const char* total, const char* cash, const char* other) {
  TextMap m;
  m.set("Total", total);
  m.set("Pay By Cash", cash);
  m.set("Pay By Other", other);
  m.set("Change", "0.00");
  return m;
}

// The last cash entry wins and an earlier one is dropped from both sides: cash a, paypal p, cash b
// and card -1 give cash b and the others p, -1. Tiles need a cash entry and at least one more
// method.
TEST(PaymentRules, SplitPaymentsKeepsTheLastCashAndEveryOtherInOrder) {
  const struct {
    std::vector<PaymentData> methods;
    std::optional<std::string> cashId;
    std::vector<std::string> otherIds;
    bool tiles;
  } rows[] = {
      {{}, std::nullopt, {}, false},
      {{method("0", "cash")}, "0", {}, false},  // a single entry, even cash: no tiles
      {{method("0", "cash"), method("-1", "card")}, "0", {"-1"}, true},
      {{method("a", "cash"), method("p", "paypal"), method("b", "cash"), method("-1", "card")},
       "b",
       {"p", "-1"},
       true},
      {{method("p", "paypal"), method("-1", "card")}, std::nullopt, {"p", "-1"}, false},
      {{method("c", "Cash"), method("-1", "card")}, std::nullopt, {"c", "-1"}, false},  // exactly "cash"
  };
  for (const auto& row : rows) {
    PaymentSplit split = splitPayments(row.methods);
    EXPECT_EQ(split.cash ? split.cash->id : std::nullopt, row.cashId);
    std::vector<std::string> others;
    for (const auto& m : split.others) others.push_back(*m.id);
    EXPECT_EQ(others, row.otherIds);
    EXPECT_EQ(showsPaymentTiles(row.methods), row.tiles);
  }
}

// The two amounts are added and must reach the total: 10 + 15 covers 25.0, 24.99 + 0 does not. A
// lone point counts as zero while the cashier is still typing. The row without lines owes nothing
// and is still not ready.
TEST(PaymentRules, ReadyToPayNeedsLinesAMethodAndNothingLeftToPay) {
  const std::vector<CartModel> lines{priceLine(12.5, 2)};
  const struct {
    const char* name;
    TextMap breakdown;
    bool selected;
    bool withLines;
    bool ready;
  } rows[] = {
      {"paid in cash", breakdown("25.0", "25.00", "0.00"), true, true, true},
      {"split tender", breakdown("25.0", "10", "15"), true, true, true},
      {"more tendered", breakdown("25.0", "30", "0"), true, true, true},
      {"a cent short", breakdown("25.0", "24.99", "0"), true, true, false},
      {"no method", breakdown("25.0", "25", "0"), false, true, false},
      {"no cart lines", breakdown("0.0", "0.00", "0.00"), true, false, false},
      {"a lone point", breakdown("25.0", ".", "25"), true, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<PaymentData> selected;
    if (row.selected) selected = method("0", "cash");
    EXPECT_EQ(isReadyToPay(row.breakdown, selected, row.withLines ? lines : std::vector<CartModel>{}),
              row.ready);
  }
}

class OrderInputTest : public till::test::BlocFixture {};

TEST_F(OrderInputTest, TheOrderInputOfASale) {
  GlobalData& data = GlobalData::data();
  data.currentDiscount() = Json{{"type", "Fixed"}, {"amount", "5"}};
  const std::vector<CartModel> lines{priceLine(12.5, 2), priceLine(5, 1)};
  EXPECT_EQ(paymentTotalText(lines), "25.0");  // 30 less the 5 off

  CustomersData customer;
  customer.id = 7;
  CreateOrderInputModel input =
      buildOrderInput(lines, breakdown("25.0", "20", "5.5"), method("-1", "card"), customer);
  EXPECT_EQ(input.cashPay, "20");
  EXPECT_EQ(input.cardPay, "5.5");
  // Cash 20 plus card 5.5. This is what was handed over, so it may exceed the total of 25.0.
  EXPECT_EQ(input.tendered, "25.5");
  EXPECT_EQ(input.paymentMode, "card");
  EXPECT_EQ(input.paymentTitle, "card name");
  EXPECT_EQ(input.customerId, 7);
  EXPECT_EQ(input.discount, R"({"type":"Fixed","amount":"5"})");
  EXPECT_EQ(input.orderNote, "");  // before any remark was confirmed
  EXPECT_EQ(input.userId, 1);
  EXPECT_EQ(input.sourceType, "LINUX");
  EXPECT_EQ(parseJsonText(*input.cart).size(), 2u);

  data.currentDiscount() = Json::object();
  data.pendingOrderNote = "ring the bell";
  // A user id that is not a number is sent as 0 instead of failing the sale.
  appStoragePref().setUserId("seven");
  TextMap empty;
  input = buildOrderInput(lines, empty, std::nullopt, std::nullopt);
  // Missing breakdown entries become "0.00", while the computed sum is written as "0.0".
  EXPECT_EQ(input.cashPay, "0.00");
  EXPECT_EQ(input.cardPay, "0.00");
  EXPECT_EQ(input.tendered, "0.0");
  EXPECT_EQ(input.paymentMode, "");
  EXPECT_EQ(input.customerId, std::nullopt);
  EXPECT_EQ(input.discount, "{}");
  EXPECT_EQ(input.orderNote, "ring the bell");
  EXPECT_EQ(input.userId, 0);
  EXPECT_EQ(paymentTotalText(lines), "30.0");
  // The note lives in shared state, so it is emptied before it can reach a later test.
  data.pendingOrderNote.clear();

  // 100000 tendered stays a plain decimal text.
  input = buildOrderInput(lines, breakdown("1", "100000", "0"), std::nullopt, std::nullopt);
  EXPECT_EQ(input.tendered, "100000.0");
  // A split tender's binary digits are not sent: 10.10 + 20.20 is 30.299999999999997.
  input = buildOrderInput(lines, breakdown("30.3", "10.10", "20.20"), std::nullopt, std::nullopt);
  // Just the sum is rounded to cents; the cash and card texts go out as they were entered, such as
  // "10.10".
  EXPECT_EQ(input.tendered, "30.3");
  EXPECT_EQ(input.cashPay, "10.10");
  EXPECT_EQ(input.couponCode, "");
}

TEST_F(OrderInputTest, TheAppliedCouponTravelsAsTyped) {
  GlobalData& data = GlobalData::data();
  // The store's answer spells the code "SAVE10" and the cashier typed "save10"; the different case
  // shows which of the two is sent.
  data.setCoupon(Json::parse(R"({"success":true,"coupon":{"code":"SAVE10","type":"percent","price":10}})"),
                 "save10");
  const std::vector<CartModel> lines{priceLine(1.10, 3)};
  EXPECT_EQ(paymentTotalText(lines), "2.97");  // 3.3000000000000003 less 10 %, to cents
  EXPECT_EQ(buildOrderInput(lines, TextMap{}, std::nullopt, std::nullopt).couponCode, "save10");
  // Taken off by clearing the answer: the code goes with it.
  data.couponData() = Json::object();
  // Only the answer was emptied here, so the order input must tie the typed code to a coupon that
  // is still applied.
  EXPECT_EQ(buildOrderInput(lines, TextMap{}, std::nullopt, std::nullopt).couponCode, "");
}

}  // namespace
