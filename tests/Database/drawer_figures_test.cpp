/*
 * Checks how getDrawerData turns a stored cash drawer and the stored order list into the day's
 * figures. The fixture tests write these values to a sandbox box, under a clock fixed to one UTC
 * day, then read back the figures as strings or the text of the exception. An order counts only
 * when its date text equals the clock's day. Captured console and developer lines show how far a
 * call got before it ended. One test calls orderTakings directly, to check how a single order
 * splits into cash, other payment and change.
 */
#include "support/drawer_figures.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Database/app_box.h"
#include "Database/drawer_figures.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "quarn/quarn.h"
#include "shared_settings.h"
#include "support/box_sandbox.h"
#include "support/console_capture.h"
#include "support/developer_log.h"
#include "support/test_env.h"
#include "support/zone_guard.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kToday = "Sat Dec 6, 2025";  // the fake clock's day in UTC
constexpr const char* kDrawerLine = "here is the exception fetching cash drawer data ";

// The total and the tendered amount are Json, so a test can give a number, a text or a null. An
// empty optional leaves the tendered key out, which is a different input from Json(nullptr), where
// the key is there with a null.
Json order(const char* date, Json total, std::optional<Json> tendered, const char* mode) {
  Json o = Json::object();
  o["order_id"] = 1;
  o["order_date"] = date;
  o["order_total"] = std::move(total);
  if (tendered) o["tendered"] = std::move(*tendered);
  o["payment_mode"] = mode;
  return o;
}

// The zone guard and the console capture are members, so they are in place before SetUp opens the
// box and last until after TearDown.
class DrawerFiguresTest : public ::testing::Test, protected test::BoxSandbox {
 protected:
  void SetUp() override {
    setClock(std::make_shared<FakeClock>(1'765'000'000'000));  // 2025-12-06T05:46:40Z
    // The list of developer lines outlives a test; without this, the exact comparison of those
    // lines would also see what earlier tests logged.
    test::developerLines().clear();
    openBox();
  }
  // The fake clock goes last, so work still pending after the box closes runs under the same time
  // as the test.
  void TearDown() override {
    closeBox();
    runPendingWork();
    setClock(nullptr);
  }
  // Waits until the write has finished, so the next read in the test sees the new value.
  void put(std::string_view key, QuarnValue value) {
    test::await(QuarnManager::db().addBox(std::move(value), std::string(key)));
  }
  // Every figure but the opening amount starts as null, so a figure that comes back filled was
  // worked out by the read and not stored beforehand. The opening amount is a text, as a stored
  // number makes the read fail.
  void openDrawer(const char* openingAmount) {
    Json drawer =
        Json::parse(R"({"openingAmount":null,"difference":null,"expectedAmount":null,"paymentData":[],
      "totalPaidAmount":null,"totalChanges":null,"totalAmount":null,"grandTotal":null,"totalCash":null,
      "totalOtherPayment":null})");
    drawer["openingAmount"] = openingAmount;
    put(QuarnConstants::cashDrawerKey, drawer.dump());
  }
  void orders(const Json& list) { put(QuarnConstants::orderListKey, list.dump()); }
  // Expectations here don't stop the test, so a missing drawer is reported and an empty model
  // stands in for it instead of an empty optional being read.
  CashDrawerModel figures() {
    auto drawer = test::await(QuarnManager::db().getDrawerData());
    EXPECT_TRUE(drawer.has_value());
    return drawer.value_or(CashDrawerModel{});
  }
  // Returns the exception's text, or "succeeded" when nothing was thrown, so an unexpected success
  // shows up as a plain text mismatch.
  std::string failure() {
    try {
      test::await(QuarnManager::db().getDrawerData());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "succeeded";
  }

  test::ZoneGuard utc{"UTC"};
  test::ConsoleCapture console;
};

using test::expectDrawerFigures;

// Three forms of no drawer give nullopt: the key absent, the JSON text "null" and a stored null
// value.
TEST_F(DrawerFiguresTest, NoDrawerGivesNothingAndTheOrdersAreNotRead) {
  orders(Json::array({order(kToday, "abc", Json("1"), "cash")}));  // would fail if it were read
  EXPECT_EQ(test::await(QuarnManager::db().getDrawerData()), std::nullopt);
  put(QuarnConstants::cashDrawerKey, "null");
  EXPECT_EQ(test::await(QuarnManager::db().getDrawerData()), std::nullopt);
  put(QuarnConstants::cashDrawerKey, nullptr);
  EXPECT_EQ(test::await(QuarnManager::db().getDrawerData()), std::nullopt);
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(DrawerFiguresTest, OpeningAmountAloneWhenNoOrderIsOfToday) {
  openDrawer("100");
  orders(Json::array({order("Fri Dec 5, 2025", "50", Json("60"), "cash")}));
  CashDrawerModel d = figures();
  // With no order of today the expected amount is the opening 100, written "100.0", and the other
  // figures are zeros, not the nulls of the stored drawer.
  expectDrawerFigures(d, {"0.0", "0.0", "0.0", "100.0", "0.0", "0.0", "0.0"});
  EXPECT_EQ(d.openingAmount, "100");
  EXPECT_TRUE(d.paymentData && d.paymentData->empty());
  EXPECT_TRUE(console.lines().empty());
  EXPECT_EQ(test::developerLines(),
            std::vector<std::string>{std::string("Today's date with the format is => ") + kToday});
}

TEST_F(DrawerFiguresTest, TodaysOrdersMakeTheFigures) {
  openDrawer("100");
  orders(Json::array({
      order(kToday, "50", Json("60"), "Cash"),
      order("Fri Dec 5, 2025", "999", Json("999"), "cash"),   // yesterday
      order("Sat Dec 06, 2025", "999", Json("999"), "cash"),  // today with a leading zero: another text
      order(kToday, 30.5, Json(30.5), "card"),
  }));
  // Paid and cash are what stays in the drawer: 60 tendered less the 10 handed back. The card
  // payment is not in the drawer, so the drawer expects the opening amount and the cash.
  expectDrawerFigures(figures(), {"80.5", "10.0", "80.5", "150.0", "50.0", "30.5", "50.0"});
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Order list for today is not empty"});
  // The stored drawer keeps its nulls.
  EXPECT_EQ(Json::parse(box->get(std::string(QuarnConstants::cashDrawerKey))->asString())["totalCash"],
            nullptr);
}

// A missing and a null tendered both count as 0, so the change is (0 - 20) + (0 - 5) = -25. The
// negative change is not added to the cash, which stays 0.0.
TEST_F(DrawerFiguresTest, AnOrderWithoutTenderedCountsAsZeroPaidForItsMode) {
  openDrawer("0");
  orders(Json::array({order(kToday, "20", std::nullopt, "cash"), order(kToday, "5", Json(nullptr), "bacs")}));
  expectDrawerFigures(figures(), {"0.0", "-25.0", "25.0", "0.0", "0.0", "0.0", "0.0"});
}

// Opening 150; a split sale of 67.20 (20 by bank transfer, 60 in cash, 12.80 back) and a cash
// sale of 48.17 paid exactly: the drawer holds 150 + 47.20 + 48.17.
TEST_F(DrawerFiguresTest, ASplitSaleCountsItsCashPartLessTheChangeAsCash) {
  openDrawer("150");
  Json split = order(kToday, "67.20", Json("80.0"), "cash");  // the method chosen last
  split["cashPay"] = "60.00";
  split["cardPay"] = "20.00";
  Json cash = order(kToday, "48.17", Json("48.17"), "cash");
  cash["cashPay"] = "48.17";
  cash["cardPay"] = "0.00";
  orders(Json::array({split, cash}));
  const CashDrawerModel d = figures();
  // Change is 80.00 - 67.20 = 12.80, taken from the 60.00 cash part to leave 47.20. With the
  // second sale, cash is 47.20 + 48.17 = 95.37, the expected amount 150 + 95.37 = 245.37 and the
  // paid amount 95.37 + 20 = 115.37.
  EXPECT_EQ(d.expectedAmount, "245.37");
  EXPECT_EQ(d.totalCash, "95.37");
  EXPECT_EQ(d.totalOtherPayment, "20.0");
  EXPECT_EQ(d.totalPaidAmount, "115.37");
  EXPECT_EQ(d.totalChanges, "12.8");
}

TEST(OrderTakings, PartsDecideOverTheModeAndTheChangeComesFromTheCash) {
  struct Case {
    const char* name;
    Json fields;  // merged over an order of total 67.20
    double cash, other, change;
  };
  // Where the change exceeds the cash part, 71.00 tendered for 67.20 gives 3.80 back: the 1.00 of
  // cash falls to 0 and the remaining 2.80 comes off the other part, 70.00 - 2.80 = 67.20. A lone
  // cash part of 0.00 counts as no parts, so there the mode decides, in upper or lower case.
  const Case cases[] = {
      {"split, change from cash",
       {{"cashPay", "60.00"}, {"cardPay", "20.00"}, {"payment_mode", "cash"}},
       47.20,
       20,
       12.80},
      {"other only, mode cash",
       {{"cashPay", "0.00"}, {"cardPay", "67.20"}, {"payment_mode", "cash"}},
       0,
       67.20,
       0},
      {"numbers as JSON numbers",
       {{"cashPay", 70}, {"cardPay", 0}, {"payment_mode", "bacs"}},
       67.20,
       0,
       2.80},
      {"change beyond the cash part", {{"cashPay", "1.00"}, {"cardPay", "70.00"}}, 0, 67.20, 3.80},
      {"the store's markup in a \",\" store",
       {{"cashPay_html", "<span class=\"corvane-Price-amount\">1.060,00&nbsp;<span>&euro;</span></span>"},
        {"cardPay_html", "<span>7,20&nbsp;&euro;</span>"},
        {"order_total", "1067.20"}},
       1060,
       7.20,
       0},
      {"no parts: by the mode", {{"tendered", "70"}, {"payment_mode", "CASH"}}, 67.20, 0, 2.80},
      {"no parts, other mode",
       {{"tendered", "67.2"}, {"payment_mode", "card"}, {"cashPay", "0.00"}},
       0,
       67.20,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json o = {{"order_id", 1}, {"order_total", "67.20"}};
    for (const auto& [key, value] : c.fields.items()) o[key] = value;
    // The separators given are "," for decimals and "." for thousands. They apply to the markup
    // texts, where 1.060,00 reads as 1060, while plain fields such as "60.00" keep the dot as
    // their decimal point.
    const OrderTakings t = orderTakings(OrdersData::fromJson(o), ",", ".");
    // Sums such as 60 - 12.80 are not exact in doubles, hence a tolerance; rounding comes later,
    // when the drawer's figures are made.
    EXPECT_NEAR(t.cash, c.cash, 1e-9);
    EXPECT_NEAR(t.other, c.other, 1e-9);
    EXPECT_NEAR(t.change, c.change, 1e-9);
  }
}

TEST_F(DrawerFiguresTest, FiguresRoundHalfAwayFromZeroToTheCurrencysDecimals) {
  struct Case {
    int decimals;
    const char* total;
    const char* tendered;
    const char* change;  // tendered - total
  };
  const Case cases[] = {
      {2, "1.85", "20", "18.15"},  // no cent of a sale is lost (one decimal gave 18.1)
      {2, "0.875", "1", "0.13"},   // 0.125 exactly: away from zero, not to even
      {2, "0.125", "0", "-0.13"},  // -0.125
      {2, "0", "1.005", "1.0"},    // the double 1.005 lies just below the tie
      {2, "0", "0.1", "0.1"},      // the shortest text of the rounded value
      {2, "0.004", "0", "-0.0"},   // a negative figure keeps its sign
      {2, "0", "60", "60.0"},      // whole values get ".0"
      {2, "10", "0", "-10.0"},     {2, "1e1", "1.0E1", "0.0"},  // exponents are numbers
      {0, "0", "2.5", "3.0"},                                   // a currency without decimals
      {3, "0", "0.0625", "0.063"},                              // and one with three
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.decimals) + ": " + c.total + " / " + c.tendered);
    openDrawer("0");
    orders(Json::array({order(kToday, c.total, Json(c.tendered), "cash")}));
    // Calls the manager itself because figures() leaves the number of decimals at its default.
    auto drawer = test::await(QuarnManager::db().getDrawerData({}, c.decimals));
    ASSERT_TRUE(drawer.has_value());
    EXPECT_EQ(drawer->totalChanges, c.change);
  }
}

// The date is compared before the amounts are parsed, so yesterday's "abc" does no harm. Among
// today's texts, "inf", "NaN" and "0x10" are refused although common C parsers take them, and so
// is "1e400", which overflows a double. The total and the tendered amount are each tried.
TEST_F(DrawerFiguresTest, ABadNumberOfTodayFailsAndOfAnotherDayDoesNot) {
  openDrawer("100");
  orders(Json::array({order("Fri Dec 5, 2025", "abc", Json("x"), "cash")}));
  EXPECT_EQ(figures().expectedAmount, "100.0");
  for (const char* bad : {"abc", "inf", "NaN", "0x10", "1,5", "", "1e400"}) {
    SCOPED_TRACE(bad);
    console.clear();
    orders(Json::array({order(kToday, bad, Json("1"), "cash")}));
    EXPECT_EQ(failure(), std::string("Invalid double: ") + bad);
    EXPECT_EQ(console.lines().back(), std::string(kDrawerLine) + "Invalid double: " + bad);
    orders(Json::array({order(kToday, "1", Json(bad), "cash")}));
    EXPECT_EQ(failure(), std::string("Invalid double: ") + bad);
  }
}

// The single console line proves the order of steps: the opening amount is parsed first, and its
// failure ends the call.
TEST_F(DrawerFiguresTest, AnEmptyOpeningAmountFailsBeforeTheOrdersAreRead) {
  openDrawer("");
  put(QuarnConstants::orderListKey, "null");  // the order list would print its own line
  EXPECT_EQ(failure(), "Invalid double: ");
  EXPECT_EQ(console.lines(), std::vector<std::string>{std::string(kDrawerLine) + "Invalid double: "});
}

// The error passes through two layers with its text unchanged: the order list prints its line
// first, then the drawer prints its own with the same text.
TEST_F(DrawerFiguresTest, AFailingOrderListPrintsBothLines) {
  openDrawer("100");
  put(QuarnConstants::orderListKey, "null");
  std::string error = failure();
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"here is the exception fetching Order List " + error,
                                                       std::string(kDrawerLine) + error}));
}

// The bad values are a JSON list, broken JSON, a number where the opening amount is a text, and a
// stored value that is no text. The error's wording is left open; only the failure and its one
// console line are fixed.
TEST_F(DrawerFiguresTest, ABadStoredDrawerFails) {
  for (QuarnValue bad :
       {QuarnValue("[]"), QuarnValue("{"), QuarnValue(R"({"openingAmount":100})"), QuarnValue(7)}) {
    console.clear();
    put(QuarnConstants::cashDrawerKey, bad);
    std::string error = failure();
    EXPECT_NE(error, "succeeded");
    EXPECT_EQ(console.lines(), std::vector<std::string>{kDrawerLine + error});
  }
}

}  // namespace
