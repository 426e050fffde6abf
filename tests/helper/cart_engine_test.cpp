// The cart engine: the figures (money as formulas), the discount check, the merge and removal
// rules over a real record-store box, and the one queue that keeps overlapping changes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "AppConfiguration/app_configuration.h"
#include "AppConstants/notify_topics.h"
#include "Database/app_box.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Models/home_model/home_model.h"
#include "fake_store.h"
#include "helper/extensions.h"
#include "order_pricing.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "quarn/quarn.h"
#include "quarn/src/box/box_impl.h"
#include "quarn/src/io/file_ops.h"
#include "quarn/src/quarn_impl.h"
#include "support/box_sandbox.h"
#include "support/console_capture.h"
#include "support/sale_inputs.h"
#include "support/test_env.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// The price is a JSON value because stores send it as text or as a number. The tax is an amount
// for one piece, not a rate: with quantity 2 and tax 5 the line carries a tax of 10.
CartModel line(std::int64_t id, JsonValue price, std::optional<std::int64_t> qty,
               std::optional<double> tax = {}, JsonValue special = {}) {
  CartModel l = test::simpleLine(id, "Line " + std::to_string(id), std::move(price), qty);
  l.tax = tax;
  l.special = std::move(special);
  return l;
}

// Builds the store's whole answer to a coupon request, since the figures read the coupon out of
// that answer. The price may be a number or a text, and both forms occur in the cases.
Json coupon(const char* type, Json price) {
  return Json{{"success", true}, {"coupon", {{"code", "C1"}, {"type", type}, {"price", std::move(price)}}}};
}
Json discount(const char* type, const char* amount) { return Json{{"type", type}, {"amount", amount}}; }

class CartFiguresTest : public ::testing::Test {
 protected:
  // The currency format comes from a global source, replaced here by one with a dollar sign and
  // two decimals. TearDown takes it out again so that it does not reach other tests.
  void SetUp() override {
    setCurrencyFormatSource([] { return CurrencyFormat{"$", "%s%v", "2", {}, {}}; });
  }
  void TearDown() override { setCurrencyFormatSource({}); }
  test::ConsoleCapture console;
};

// The expected subtotal is the sum of the lines before coupon and discount. The tax is already
// lowered by the coupon, and the grand total includes everything.
struct FigureCase {
  const char* what;
  std::vector<CartModel> lines;
  Json coupon;
  Json discount;
  double subtotal, tax, grand;
};

// The order of the steps matters: coupon off the subtotal, tax added, discount last. In the
// percent discount case 200 - 20 + 18 = 198, and 10 % off that gives 178.2; taking the discount
// before the tax would give 180.
TEST_F(CartFiguresTest, FiguresFollowTheFormulas) {
  const Json none = Json::object();
  CartModel weighed = line(5, "4", 1, 0.2);
  // The bought weight multiplies both price and tax: 4 x 1.25 = 5 and 0.2 x 1.25 = 0.25, together
  // 5.25.
  weighed.boughtWeight = 1.25;
  const std::vector<FigureCase> cases = {
      {"no lines", {}, coupon("percent", 10), discount("Fixed", "5"), 0, 0, 0},
      {"a percent coupon lowers each line's tax in proportion",
       {line(1, "10", 2, 5.0), line(2, "180", 1)},
       coupon("percent", 10),
       none,
       200,
       9,
       189},
      {"a percent discount applies to the taxed base",
       {line(1, "10", 2, 10.0), line(2, "180", 1)},
       coupon("percent", "10"),
       discount("Percent", "10"),
       200,
       18,
       178.2},
      {"a fixed_cart coupon above the subtotal leaves no tax and nothing to pay",
       {line(1, "10", 1, 1.0)},
       coupon("fixed_cart", 15),
       none,
       10,
       0,
       0},
      {"a percent coupon of 150", {line(1, "10", 1, 1.0)}, coupon("percent", 150), none, 10, 0, 0},
      {"an empty special price is no special price", {line(1, "8", 1, {}, "")}, none, none, 8, 0, 8},
      {"a special price below the price is charged", {line(1, "8", 1, {}, "6.5")}, none, none, 6.5, 0, 6.5},
      {"a special price of \"0\" is below the price", {line(1, "8", 1, {}, "0")}, none, none, 0, 0, 0},
      {"a special price equal to the price is not special", {line(1, "8", 1, {}, "8")}, none, none, 8, 0, 8},
      {"a price sent as a number", {line(1, 12.5, 2)}, none, none, 25, 0, 25},
      {"a line without quantity counts one piece",
       {line(1, "4", std::nullopt, 0.5)},
       none,
       none,
       4,
       0.5,
       4.5},
      {"a weighed line", {weighed}, none, none, 5, 0.25, 5.25},
      {"another coupon kind is no coupon",
       {line(1, "10", 1, 1.0)},
       coupon("free_shipping", 5),
       none,
       10,
       1,
       11},
      {"a coupon answer without its map is no coupon",
       {line(1, "10", 1)},
       Json{{"success", true}},
       none,
       10,
       0,
       10},
      {"a coupon price that is no number counts 0",
       {line(1, "10", 1)},
       coupon("fixed_cart", "nan"),
       none,
       10,
       0,
       10},
      {"a fixed discount", {line(1, "10", 1, 1.0)}, none, discount("Fixed", "3"), 10, 1, 8},
      {"a discount above the total gives 0", {line(1, "10", 1)}, none, discount("Fixed", "30"), 10, 0, 0},
      {"another discount kind is no discount", {line(1, "10", 1)}, none, discount("Other", "3"), 10, 0, 10},
  };
  for (const FigureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The figures are not rounded to the currency here, so they are compared with a tolerance far
    // below one cent.
    EXPECT_NEAR(getCartTotal(c.lines), c.subtotal, 1e-9);
    EXPECT_NEAR(getCartTax(c.lines, c.coupon), c.tax, 1e-9);
    EXPECT_NEAR(getGrandTotal(c.lines, c.coupon, c.discount), c.grand, 1e-9);
    // A coupon of 150 percent would scale the tax by 1 - 1.5 = -0.5. The tax has to stop at 0, or
    // the coupon would pay the customer tax.
    EXPECT_GE(getCartTax(c.lines, c.coupon), 0);
  }
}

TEST_F(CartFiguresTest, TheGrandTotalPrintsTheDiscountOnlyForLines) {
  getGrandTotal({}, Json::object(), discount("Fixed", "1"));
  EXPECT_TRUE(console.lines().empty());
  getGrandTotal({line(1, "3", 1)}, Json::object(), discount("Fixed", "1"));
  ASSERT_EQ(console.lines().size(), 1u);
  // The exact text relies on ordered_json, which keeps keys in the order they were put in. The
  // default json type would sort them and print "amount" before "type".
  EXPECT_EQ(console.lines()[0], R"(GlobalData.data.currentDiscount ==> {"type":"Fixed","amount":"1"})");
}

// 0.125 and 2.5 have exact binary forms, so they are true ties. Rounding ties to the even digit
// would give 0.12 and 2 instead of 0.13 and 3.
TEST_F(CartFiguresTest, MoneyRoundsHalfAwayFromZeroToTheCurrencyDecimals) {
  EXPECT_EQ(roundMoney(0.125), 0.13);
  EXPECT_EQ(roundMoney(-0.125), -0.13);
  EXPECT_EQ(roundMoney(2.5, 0), 3);
  EXPECT_EQ(moneyText(0.1 + 0.2), "0.30");
  // The value rounds to zero from below, and the text must not keep a minus sign in front of 0.00.
  EXPECT_EQ(moneyText(-0.001), "0.00");
  setCurrencyFormatSource([] { return CurrencyFormat{"$", "%s%v", "3", {}, {}}; });
  EXPECT_EQ(moneyText(1.0625), "1.063");  // an exact tie
}

TEST_F(CartFiguresTest, ADiscountMustBePlainPositiveAndLeaveSomething) {
  struct Case {
    const char* type;
    const char* amount;
    double total;
    bool valid;
  };
  const Case cases[] = {
      {"Fixed", "10", 100, true},      {"Fixed", "99.99", 100, true}, {"Percent", "99", 100, true},
      {"Fixed", "12.", 100, true},     {"Fixed", ".5", 100, true},    {"Fixed", "abc", 100, false},
      {"Fixed", "-5", 100, false},     {"Fixed", "inf", 100, false},  {"Fixed", "nan", 100, false},
      {"Fixed", "0x10", 100, false},   {"Fixed", "1e3", 100, false},  {"Fixed", "1,5", 100, false},
      {"Fixed", " 5", 100, false},     {"Fixed", "", 100, false},     {"Fixed", ".", 100, false},
      {"Fixed", "0", 100, false},      {"Fixed", "100", 100, false},  {"Percent", "100", 100, false},
      {"Percent", "100", 0.01, false}, {"Fixed", "5", 0, false},      {"Percent", "5", 0, false},
      {"Fixed", "99.999", 100, false},  // 0.001 left rounds to nothing
      {"Fixed", "1.2.3", 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " \"" + c.amount + "\" of " + std::to_string(c.total));
    EXPECT_EQ(isValidDiscount(c.type, c.amount, c.total), c.valid);
  }
}

// A discount accepted earlier is judged again against the present cart. 15 fits a total of 20 but
// not one of 10; with a coupon of 8 only 2 is left, and a discount of 2 would take all of it. No
// discount at all fits.
TEST_F(CartFiguresTest, ADiscountStillFitsOnlyWhileTheCartCarriesIt) {
  std::vector<CartModel> lines = {line(1, "10", 2)};
  EXPECT_TRUE(discountStillFits(lines, Json::object(), Json::object()));
  EXPECT_TRUE(discountStillFits(lines, Json::object(), discount("Fixed", "15")));
  lines[0].quantity = 1;
  EXPECT_FALSE(discountStillFits(lines, Json::object(), discount("Fixed", "15")));
  EXPECT_FALSE(discountStillFits(lines, coupon("fixed_cart", 8), discount("Fixed", "2")));
  EXPECT_FALSE(discountStillFits({}, Json::object(), discount("Percent", "10")));
}

// The loopback store charges what the till charges: special and weighed prices, tax, a coupon
// and a manual discount, with the change as its balance.
TEST_F(CartFiguresTest, TheLoopbackStoreChargesWhatTheTillCharges) {
  // The three lines cover a plain, a special and a weighed price: 9.50 x 3 = 28.50, the special
  // 3.80 instead of 4.20, and 3.20 x 0.5 = 1.60, a subtotal of 33.90.
  std::vector<CartModel> lines = {line(1, "9.50", 3, 0.95), line(2, "4.20", 1, 0.42, "3.80"),
                                  line(3, "3.20", 1, 0.32)};
  lines[2].boughtWeight = 0.5;
  Json cart = Json::array();
  for (const CartModel& l : lines) cart.push_back(l.toJson());
  // The store looks the coupon up in its own list by code, while the till works from the answer it
  // was given. The case with "save10" in small letters must find SAVE10, or the two totals would
  // differ.
  const Json coupons = Json::parse(R"([{"code":"SAVE10","type":"percent","price":10},
                                       {"code":"FIVEOFF","type":"fixed_cart","price":5}])");
  struct Case {
    const char* code;
    Json answer;
    Json discount;
  };
  const std::vector<Case> cases = {
      {"", Json::object(), Json::object()},
      {"save10", coupon("percent", 10), Json::object()},
      {"FIVEOFF", coupon("fixed_cart", 5), discount("Fixed", "2")},
      {"", Json::object(), discount("Percent", "15")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.discount.dump());
    // The till's total is rounded here before the comparison, because that is the amount charged.
    // The balance must follow from this rounded amount and not from the raw figure.
    const double charged = roundMoney(getGrandTotal(lines, c.answer, c.discount));
    Json input{
        {"cashPay", "50.00"}, {"cardPay", "0.00"}, {"discount", c.discount.dump()}, {"coupon_code", c.code}};
    const fake_store::PricedOrder order = fake_store::priceOrder(input, cart, coupons, 2);
    EXPECT_DOUBLE_EQ(order.total, charged);
    EXPECT_NEAR(order.subtotal, getCartTotal(lines), 1e-9);
    EXPECT_NEAR(order.balance, roundMoney(50 - charged), 1e-9);
    // Quantity times unit price over the order's rows must add up to the subtotal. For the weighed
    // line this means that the weight is already inside the unit price, as its quantity is 1.
    double rows = 0;
    for (const fake_store::PricedLine& l : order.lines) rows += static_cast<double>(l.qty) * l.unitCharged;
    EXPECT_NEAR(rows, order.subtotal, 1e-9);
  }
}

// The loopback store's amounts are its price markup, read back by the till in every format
// and written again in the store's own way.
TEST_F(CartFiguresTest, TheLoopbackStoresPriceMarkupReadsBackInEveryFormat) {
  const Json dot = Json::parse(R"({"currency_format_symbol":"&#36;","currency_format":"%s%v",
      "currency_format_num_decimals":"2","currency_format_decimal_sep":".","currency_format_thousand_sep":","})");
  const Json comma = Json::parse(R"({"currency_format_symbol":"&euro;","currency_format":"%v&nbsp;%s",
      "currency_format_num_decimals":"2","currency_format_decimal_sep":",","currency_format_thousand_sep":"."})");
  // The last two fields are the thousands mark and then the decimal mark, the reverse of their
  // order in the store's settings above. Exchanging them would read 1,234.50 wrongly.
  const CurrencyFormat dotFormat{"&#36;", "%s%v", "2", ",", "."};
  const CurrencyFormat commaFormat{"&euro;", "%v&nbsp;%s", "2", ".", ","};
  EXPECT_EQ(extractPriceAndCurrency(fake_store::priceMarkup(1234.5, dot), dotFormat), "$1,234.50");
  // 3 * 1.10 is 3.3000000000000003 in binary, so this amount also shows that the markup is rounded
  // to the currency's decimals before it is written.
  EXPECT_EQ(extractPriceAndCurrency(fake_store::priceMarkup(3 * 1.10, dot), dotFormat), "$3.30");
  EXPECT_EQ(extractPriceAndCurrency(fake_store::priceMarkup(1234.5, comma), commaFormat), "1.234,50 \u20AC");
  EXPECT_EQ(extractPriceAndCurrency(fake_store::priceMarkup(10.10 + 20.20, comma), commaFormat),
            "30,30 \u20AC");
}

// ---- The stored cart, over a real box.

class CartLinesTest : public CartFiguresTest, protected test::BoxSandbox {
 protected:
  // The base class goes first so that the currency format is set before any cart work. The box
  // must be open before the lines are used, and the counter notes each post that the cart was
  // cleared.
  void SetUp() override {
    CartFiguresTest::SetUp();
    openBox();
    cleared = NotifyCenter::instance().subscribe(topics::kNotifyCartCleared,
                                                 [this](const std::any&) { ++clearedPosts; });
  }
  void TearDown() override {
    // Changes run through a queue and may still be waiting when a test ends. The box can be closed
    // only once the queue is idle, or a late change would meet a closed box.
    test::await(cartQueue().idle());
    closeBox();
    CartFiguresTest::TearDown();
  }
  // Takes its own copy, because adding a line also fills in its missing fields through the
  // reference. The copy lives until the awaited change has ended; a test that wants to see the
  // completed line calls addDataToCart itself.
  bool add(CartModel l) { return test::await(addDataToCart(l)); }
  std::vector<CartModel> regular() { return test::await(QuarnManager::db().getCartProductList()); }
  std::vector<CartModel> custom() { return test::await(QuarnManager::db().getCartCustomProductList()); }
  // Writes to the box directly, past the cart functions. Tests use it to plant text that the cart
  // code would not have written itself.
  void storeText(std::string_view key, QuarnValue v) {
    test::await(QuarnManager::db().addBox(std::move(v), std::string(key)));
  }
  // A missing key and a value that is not text both give nullopt. An empty list is different: it
  // is the text "[]".
  std::optional<std::string> storedText(std::string_view key) {
    auto v = box->get(std::string(key));
    const std::string* text = v ? v->getIf<std::string>() : nullptr;
    if (!text) return std::nullopt;
    return *text;
  }

  // A product with two sizes that share price and stock. They differ in id, sku and tax, so those
  // fields tell which variation a line was matched to.
  static CartModel variable(std::int64_t id, Json options, std::optional<std::int64_t> qty = 1) {
    CartModel l = line(id, "18", qty);
    l.type = "variable";
    l.options = JsonValue(std::move(options));
    l.variations = ProductVariations::fromDynamic(Json::parse(R"({
      "variation": [
        {"var_id": "41", "var_sku": "TS-S", "var_global_unique_id": "", "var_slug": "s", "weight": 0, "length": 0,
         "width": 0, "height": 0, "var_attr": {"Size": "Small"}, "var_img": "", "var_price": "18", "var_sale": null,
         "stock": "5", "tax": 1.8, "originalTax": 1.8},
        {"var_id": "42", "var_sku": "TS-M", "var_global_unique_id": "", "var_slug": "m", "weight": 0, "length": 0,
         "width": 0, "height": 0, "var_attr": {"Size": "Medium"}, "var_img": "", "var_price": "18", "var_sale": null,
         "stock": "5", "tax": 1.9, "originalTax": 1.9}]})"));
    return l;
  }

  Subscription cleared;
  int clearedPosts = 0;
};

// Adding a product already in the cart sets its quantity and does not sum: 1 and then 3 leaves 3,
// not 4. The line also keeps its place ahead of 102, and the prices 9.5 and "9.50" do not make two
// lines.
TEST_F(CartLinesTest, ARepeatedAddSetsTheQuantityAndCompletesTheLine) {
  CartModel first = line(101, 9.5, 1);
  ASSERT_TRUE(test::await(addDataToCart(first)));
  // Completed in place, the numeric price taken by its text form.
  EXPECT_EQ(first.id, 101);
  EXPECT_EQ(first.remove, JsonValue(std::int64_t{101}));
  EXPECT_EQ(first.total, "9.5");
  EXPECT_EQ(first.ufTotal, "9.5");
  // Only the totals turn into text. This field keeps the JSON number it was given, so a comparison
  // with the string "9.5" would fail.
  EXPECT_EQ(first.uf, JsonValue(9.5));
  EXPECT_EQ(first.virtual_, false);
  EXPECT_EQ(first.taxClass, "");
  EXPECT_EQ(first.boughtWeight, 0.0);
  ASSERT_TRUE(add(line(102, "4.20", 1)));
  ASSERT_TRUE(add(line(101, "9.50", 3)));
  auto lines = regular();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].productId, 101);
  EXPECT_EQ(lines[0].quantity, 3);
  EXPECT_EQ(lines[1].productId, 102);
}

TEST_F(CartLinesTest, AWeighedLineKeepsItsWeightWhenMergedWithoutOne) {
  CartModel apples = line(105, "3.20", 1);
  apples.boughtWeight = 1.5;
  ASSERT_TRUE(add(apples));
  // A weight of 0 means that none was given, so the merge keeps the stored 1.5 while still taking
  // the new quantity. A weight above 0 replaces the old one and is not added to it.
  apples.boughtWeight = 0;
  apples.quantity = 2;
  ASSERT_TRUE(add(apples));
  EXPECT_EQ(regular()[0].boughtWeight, 1.5);
  EXPECT_EQ(regular()[0].quantity, 2);
  apples.boughtWeight = 0.75;
  ASSERT_TRUE(add(apples));
  EXPECT_EQ(regular()[0].boughtWeight, 0.75);
}

TEST_F(CartLinesTest, EachVariationIsItsOwnLine) {
  // Letter case does not matter in the chosen attributes.
  ASSERT_TRUE(add(variable(104, {{"var_attr", {{"size", "small"}}}})));
  ASSERT_TRUE(add(variable(104, {{"var_attr", {{"Size", "Medium"}}}}, 2)));
  ASSERT_TRUE(add(variable(104, {{"var_attr", {{"Size", "SMALL"}}}}, 5)));
  auto lines = regular();
  ASSERT_EQ(lines.size(), 2u);
  // The stored options are rewritten from the matched variation: its own spelling "Small" replaces
  // "small", and id and sku are added. The third add then finds this line again and sets its
  // quantity to 5.
  EXPECT_EQ(lines[0].options.json(),
            Json::parse(R"({"var_attr":{"Size":"Small"},"var_id":"41","var_sku":"TS-S"})"));
  EXPECT_EQ(lines[0].quantity, 5);
  EXPECT_EQ(lines[0].originalTax, 1.8);
  EXPECT_EQ(lines[1].options.json()["var_id"], "42");
  EXPECT_EQ(lines[1].quantity, 2);
}

TEST_F(CartLinesTest, AKnownVarIdKeepsItsVariation) {
  // An empty choice would match the first variation; the var_id names the second.
  CartModel l = variable(104, {{"var_id", "42"}, {"var_attr", Json::object()}});
  EXPECT_EQ(getMatchingVariation(l)->varId, "42");
  // An id that names no variation is passed over and the attributes decide. An empty choice
  // contradicts nothing, so the first variation, 41, is taken.
  l.options = JsonValue(Json{{"var_id", "99"}, {"var_attr", Json::object()}});
  EXPECT_EQ(getMatchingVariation(l)->varId, "41");
  l.options = JsonValue(Json{{"var_attr", {{"Size", "Large"}}}});
  EXPECT_EQ(getMatchingVariation(l), std::nullopt);
  // Options can also hold a bare text instead of a map. Such a line has no choice to match, which
  // differs from an empty choice, and gives no variation.
  l.options = JsonValue("false");
  EXPECT_EQ(getMatchingVariation(l), std::nullopt);
}

// A refusal must come before anything is written. The one good line added first shows it: after
// all the refused ones it is still alone and its quantity is still 1.
TEST_F(CartLinesTest, RefusedLinesLeaveTheCartAsItWas) {
  ASSERT_TRUE(add(line(101, "9.50", 1)));
  CartModel noVariation = variable(104, Json());
  noVariation.options = JsonValue("false");
  EXPECT_FALSE(add(noVariation));
  EXPECT_FALSE(add(line(101, "9.50", 0)));
  EXPECT_FALSE(add(line(103, "7.00", -2)));
  // A price that is no price never becomes a line that sells at 0 or below.
  for (const char* price : {"1,50", "-5.00", "1e309", "NaN", "0x10", "123456789012345678", ""})
    EXPECT_FALSE(add(line(105, price, 1))) << price;
  ASSERT_EQ(regular().size(), 1u);
  EXPECT_EQ(regular()[0].quantity, 1);
  // rfind with start position 0 tests whether the text begins with the given words; the detail
  // after them is left open.
  EXPECT_EQ(console.lines().back().rfind("Exception while adding data to cart ", 0), 0u);
}

// The type decides which of the two stored lists a line belongs to, so equal ids do not meet
// across them. Within the custom list a second add still merges and sets the quantity to 4.
TEST_F(CartLinesTest, CustomLinesNeverMergeWithRegularLines) {
  ASSERT_TRUE(add(line(7, "2", 1)));
  CartModel typed = line(7, "5", 1);
  typed.type = "custom";
  ASSERT_TRUE(add(typed));
  typed.quantity = 4;
  ASSERT_TRUE(add(typed));
  ASSERT_EQ(regular().size(), 1u);
  EXPECT_EQ(regular()[0].quantity, 1);
  ASSERT_EQ(custom().size(), 1u);
  EXPECT_EQ(custom()[0].quantity, 4);
  // The custom add of the cart page appends without merging.
  test::await(appendCustomLine(typed));
  EXPECT_EQ(custom().size(), 2u);
}

TEST_F(CartLinesTest, RemovalDropsByKindAndAlwaysPostsAndWrites) {
  ASSERT_TRUE(add(variable(104, {{"var_attr", {{"Size", "Small"}}}})));
  ASSERT_TRUE(add(variable(104, {{"var_attr", {{"Size", "Medium"}}}})));
  ASSERT_TRUE(add(line(101, "9.50", 1)));
  CartModel typed = line(101, "5", 1);
  typed.type = "custom";
  ASSERT_TRUE(add(typed));

  // The line is read back from the cart, so it carries the var_id it was given when added. The
  // reference made from it removes this size and leaves the other size of the same product.
  CartModel small = regular()[0];
  ASSERT_TRUE(test::await(removeItemFromCart(cartItemRef(small))));
  ASSERT_EQ(regular().size(), 2u);
  EXPECT_EQ(regular()[0].options.json()["var_id"], "42");
  ASSERT_TRUE(test::await(removeItemFromCart(cartItemRef(typed))));
  EXPECT_TRUE(custom().empty());
  EXPECT_EQ(regular().size(), 2u);
  // A product from the catalogue can name a cart line too. Id 101 with a simple type takes out the
  // regular line, leaving only the medium size.
  HomeData mug;
  mug.productId = 101;
  mug.type = "simple";
  ASSERT_TRUE(test::await(removeItemFromCart(cartItemRef(mug))));
  EXPECT_EQ(regular().size(), 1u);

  // Nothing matches: both keys are written all the same, and the post goes out.
  storeText(QuarnConstants::cartBoxKey, QuarnValue(nullptr));
  storeText(QuarnConstants::customProductsKey, QuarnValue("null"));
  // Posts from the removals above may still be waiting in the loop. They have to be delivered
  // before the counter is set to 0, or they would be counted with the one below.
  runPendingWork();
  clearedPosts = 0;
  ASSERT_TRUE(test::await(removeItemFromCart(cartItemRef(line(999, "1", 1)))));
  runPendingWork();
  EXPECT_EQ(clearedPosts, 1);
  EXPECT_EQ(storedText(QuarnConstants::cartBoxKey), "[]");
  EXPECT_EQ(storedText(QuarnConstants::customProductsKey), "[]");
}

// Text that cannot be read must not pass for an empty cart: the next write would then replace
// whatever it held. Both changes report failure by returning false, and the text stays byte for
// byte.
TEST_F(CartLinesTest, ABrokenStoredCartFailsTheChangeAndKeepsTheStoredText) {
  storeText(QuarnConstants::cartBoxKey, QuarnValue("not json"));
  EXPECT_FALSE(add(line(101, "9.50", 1)));
  EXPECT_FALSE(test::await(removeItemFromCart(cartItemRef(line(101, "9.50", 1)))));
  EXPECT_EQ(storedText(QuarnConstants::cartBoxKey), "not json");
}

TEST_F(CartLinesTest, OverlappingChangesAreAllKept) {
  std::vector<Task<bool>> changes;
  std::vector<CartModel> lines;
  // All lines are made before the first add starts. The adds refer to the elements while they wait
  // in the queue, and growing the vector in between would move those elements away.
  for (int i = 0; i < 10; ++i) lines.push_back(line(200 + i, "1", 1 + i));
  for (CartModel& l : lines) changes.push_back(addDataToCart(l));
  changes.push_back(removeItemFromCart(cartItemRef(lines[3])));
  CartModel typed = line(300, "5", 1);
  typed.type = "custom";
  Task<CartModel> appended = appendCustomLine(typed);
  // Read after the changes started before it.
  std::vector<CartModel> seen = test::await(readCartLines());
  // The read took its turn behind the changes, so by the time it has answered each of them must be
  // finished without having been awaited itself.
  for (auto& c : changes) EXPECT_TRUE(c.done() && c.result());
  EXPECT_TRUE(appended.done());
  ASSERT_EQ(seen.size(), 10u);
  // Position and id part after the removed line: places 0 to 2 hold 200 to 202, place 3 holds 204,
  // and place 8 holds 209. The custom line comes last, after the nine regular ones.
  for (std::size_t i = 0, want = 0; i < 9; ++i, ++want) {
    if (want == 3) ++want;
    EXPECT_EQ(seen[i].productId, 200 + static_cast<std::int64_t>(want));
    EXPECT_EQ(seen[i].quantity, 1 + static_cast<std::int64_t>(want));
  }
  EXPECT_EQ(seen[9].productId, 300);
}

// The read after a change takes the lines the change stored instead of decoding the text again;
// they must be what decoding the text gives, whatever shape the lines had when written.
TEST_F(CartLinesTest, TheLinesReadAfterAChangeAreTheStoredTextDecoded) {
  // Decodes the text in the box from scratch on every call, so it does not depend on lines kept in
  // memory. A missing text counts as an empty list.
  auto storedLines = [&] {
    std::vector<CartModel> out;
    for (const Json& j : parseJsonText(storedText(QuarnConstants::cartBoxKey).value_or("[]")))
      out.push_back(CartModel::fromJson(j));
    return out;
  };
  // Lines as the selling page makes them of the generator's products (specials, pictures,
  // weighed and variable products with a chosen size), and lines built by hand.
  std::vector<CartModel> lines;
  const Json catalogue = fake_store::FakeStore::generatedCatalogue(24);
  for (const Json& p : catalogue["products"]) {
    HomeData product = HomeData::fromJson(p);
    CartModel l = CartModel::fromJson(product.toJson());
    l.name = product.title;
    if (l.type == "variable")
      l.options = JsonValue(Json{{"var_attr", l.variations->variation.back().varAttr.entries.front()}});
    lines.push_back(std::move(l));
  }
  lines.push_back(line(101, 9.5, 2, 0.95));
  lines.push_back(variable(104, {{"var_attr", {{"size", "medium"}}}}, 3));
  CartModel weighed = line(105, "3.20", 1);
  weighed.boughtWeight = 1.25;
  lines.push_back(weighed);

  // The add completes this copy in place, so it can be compared with the stored text. The element
  // in the list stays incomplete and would give other bytes.
  CartModel first = lines.front();
  ASSERT_TRUE(test::await(addDataToCart(first)));
  // The same bytes as the lines' list text.
  EXPECT_EQ(storedText(QuarnConstants::cartBoxKey), cartLinesText({first}));
  // The last three lines are built by hand and are left out of the comparison of bytes. For them
  // only the decoded lines have to agree.
  const std::size_t fromCatalogue = lines.size() - 3;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_TRUE(add(lines[i])) << i;
    ASSERT_EQ(regular(), storedLines()) << "after adding line " << i;
    // Lines put back unchanged keep their text: still the whole list's text, byte for byte.
    if (i < fromCatalogue) {
      ASSERT_EQ(storedText(QuarnConstants::cartBoxKey), cartLinesText(regular())) << i;
    }
  }
  ASSERT_EQ(regular().size(), lines.size());
  // A repeated add, a new weight, a removal and a replacement.
  CartModel again = lines[3];
  again.quantity = 7;
  ASSERT_TRUE(add(again));
  weighed.boughtWeight = 0.4;
  ASSERT_TRUE(add(weighed));
  EXPECT_EQ(regular(), storedLines());
  EXPECT_EQ(regular()[3].quantity, 7);
  EXPECT_EQ(regular().back().boughtWeight, 0.4);
  ASSERT_TRUE(test::await(removeItemFromCart(cartItemRef(regular()[5]))));
  EXPECT_EQ(regular(), storedLines());
  EXPECT_EQ(regular().size(), lines.size() - 1);
  std::vector<CartModel> restored = {line(7, "1", 1), line(8, 2.0, 4)};
  test::await(replaceStoredCart(restored));
  EXPECT_EQ(storedText(QuarnConstants::cartBoxKey), cartLinesText(restored));
  EXPECT_EQ(regular(), storedLines());

  // Another writer's text (blanks between the lines), then the box reopened after a change:
  // each read follows the box.
  const std::string nine = toJsonText(line(9, "1", 1).toJson());
  const std::string eleven = toJsonText(line(11, "2", 3).toJson());
  storeText(QuarnConstants::cartBoxKey, QuarnValue("[ " + nine + " ,\n" + eleven + " ]"));
  ASSERT_EQ(regular().size(), 2u);
  EXPECT_EQ(regular()[0].productId, 9);
  ASSERT_TRUE(add(line(10, "1", 1)));
  ASSERT_TRUE(add(line(11, "2", 5)));
  EXPECT_EQ(regular(), storedLines());
  ASSERT_EQ(regular().size(), 3u);
  EXPECT_EQ(regular()[1].quantity, 5);
  EXPECT_EQ(regular()[2].productId, 10);
  reopenBox();
  EXPECT_EQ(regular(), storedLines());
  EXPECT_EQ(regular().size(), 3u);
}

TEST_F(CartLinesTest, ReplacingAndClearingSetBothKeys) {
  ASSERT_TRUE(add(line(101, "9.50", 1)));
  CartModel typed = line(300, "5", 1);
  typed.type = "custom";
  // The custom line is given in the middle on purpose. Replacing sorts the lines into the two keys
  // by type, and reading returns the regular ones first, so 300 moves to the end.
  test::await(replaceStoredCart({line(102, "4.20", 2), typed, line(103, "7", 1)}));
  auto lines = test::await(readCartLines());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].productId, 102);
  EXPECT_EQ(lines[1].productId, 103);
  EXPECT_EQ(lines[2].productId, 300);
  test::await(clearStoredCart());
  for (std::string_view key : {QuarnConstants::cartBoxKey, QuarnConstants::customProductsKey}) {
    auto v = box->get(std::string(key));
    // A cleared key may be gone or may hold null; both count as empty. The text "[]" would not
    // pass here, unlike after a removal.
    EXPECT_TRUE(!v || v->isNull()) << key;
  }
  EXPECT_TRUE(test::await(readCartLines()).empty());
}

// Fails the data file's writes from the n-th one after it is armed.
class FailingWrites : public FileOps {
 public:
  void pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) override {
    // Writes are counted only while armed, so preparing the cart does not use up the count. Once
    // the limit is reached every later write fails too, including any made to undo the first. The
    // error is raised before a byte reaches the file.
    if (armed && ++writes >= failFrom)
      throw std::system_error(ENOSPC, std::generic_category(), "pwrite mybox.quarn");
    FileOps::pwrite(fd, bytes, count, offset);
  }
  bool armed = false;
  int writes = 0;
  int failFrom = 1;
};

// A change of the cart writes both keys at once: whichever of its writes fails, the cart is
// wholly what it was or wholly the new one, also after a reopen, never the regular lines of
// one cart with the custom lines of another, nor half emptied.
TEST_F(CartLinesTest, AFailingWriteNeverTearsTheCart) {
  auto ops = std::make_shared<FailingWrites>();
  // The box is closed and opened again so that the new instance works through the failing file
  // operations.
  closeBox();
  boxFileOps = ops;
  openBox();
  CartModel oldCustom = line(300, "5", 1);
  oldCustom.type = "custom";
  CartModel heldCustom = line(301, "6", 1);
  heldCustom.type = "custom";
  const std::vector<CartModel> before = {line(101, "9.50", 1), oldCustom};
  const std::vector<CartModel> held = {line(102, "4.20", 2), heldCustom};
  struct Row {
    const char* name;
    std::function<Task<bool>()> change;  // true when it changed the cart
    std::vector<CartModel> after;
  };
  // Each change is a function, so nothing starts before the failure is armed. The first one is a
  // coroutine that reads its captures from the lambda object, which must outlive it; the row holds
  // that object until the change has been awaited.
  const std::vector<Row> rows = {
      {"a held cart restored",
       [&]() -> Task<bool> {
         co_await replaceStoredCart(held);
         co_return true;
       },
       held},
      {"the resynchronisation's empty", [] { return emptyStoredCart(false); }, {}},
      {"a regular line removed", [&] { return removeItemFromCart(cartItemRef(before[0])); }, {oldCustom}},
  };
  for (const Row& row : rows) {
    // With 1 the change cannot write at all. With 2 its first write gets through and the next one
    // fails, the moment at which a cart written key by key would be left half old and half new.
    for (int failFrom : {1, 2}) {
      SCOPED_TRACE(std::string(row.name) + ", failing from write " + std::to_string(failFrom));
      ops->armed = false;
      // The old cart is put back with the failure switched off, because the round before may have
      // changed it. Only then are the counter and the limit set for this round.
      test::await(replaceStoredCart(before));
      ops->armed = true;
      ops->writes = 0;
      ops->failFrom = failFrom;
      // Starts as true so that a change that ends in an exception counts as failed. A change that
      // reports false counts the same; only a reported success makes the new cart the expected
      // one.
      bool failed = true;
      try {
        failed = !test::await(row.change());
      } catch (const std::exception&) {
      }
      ops->armed = false;
      const std::vector<CartModel> expected = failed ? before : row.after;
      // Product ids are enough to tell the carts apart: 101 with 300 before, 102 with 301 for the
      // held one. A mix such as 102 with 300 would match neither.
      auto ids = [](const std::vector<CartModel>& lines) {
        std::vector<std::optional<std::int64_t>> out;
        for (const CartModel& l : lines) out.push_back(l.productId);
        return out;
      };
      EXPECT_EQ(ids(test::await(readCartLines())), ids(expected));
      // The first read may be answered from memory. Opening the box again shows what the file
      // itself holds after the failed write.
      reopenBox();
      EXPECT_EQ(ids(test::await(readCartLines())), ids(expected)) << "after a reopen";
    }
  }
}

}  // namespace
