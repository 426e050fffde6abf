/*
 * Checks the orders kept while offline and the input they wrap, from JSON to model and back. An
 * OfflineOrderModel holds a customer, a CreateOrderInputModel and a local key, and the cart
 * travels inside the input as encoded text that needs a second parse. The tests pin which keys are
 * written when values are unset, where the optional coupon key goes, and which path is reported
 * for a wrong value.
 */
#include "Models/create_order_model/create_order_model.h"

#include <algorithm>

#include "Models/cart_model/cart_model.h"
#include "model_test_support.h"
#include "platform/decimal_text.h"

namespace till::test {
namespace {

TEST(OfflineOrders, WaitingOrdersWriteBackExactly) {
  const Json list = modelFixture("offline_orders.json");
  for (const Json& o : list) expectWritesBackExactly<OfflineOrderModel>(o);
  const OfflineOrderModel first = OfflineOrderModel::fromJson(list[0]);
  EXPECT_EQ(first.zephDigits(), "1772633109000");
  EXPECT_EQ(first.customersData->id, 17);
  EXPECT_EQ(first.offlineOrders->currencyCode->symbol, "$");
  // The cart is JSON text inside JSON: kept as the text, decoded again when the lines are needed.
  const Json cart = parseJsonText(*first.offlineOrders->cart);
  ASSERT_TRUE(cart.is_array());
  EXPECT_EQ(CartModel::fromJson(cart[0]).boughtWeight, 0.25);
  // Both sides are encoded again before comparing, so the cart text has to match down to its
  // spaces and key order.
  EXPECT_EQ(toJsonText(first.offlineOrders->toJson()["cart"]), toJsonText(list[0]["offlineOrders"]["cart"]));
}

TEST(OfflineOrders, NullsAndMissingParts) {
  OfflineOrderModel waiting;
  // An input with nothing set still counts as present. It therefore writes its 12 keys, whereas
  // the customer, never assigned, comes out as null.
  waiting.offlineOrders = CreateOrderInputModel{};
  waiting.zephId = OfflineOrderModel::zephIdFor(1772633109000);
  EXPECT_EQ(waiting.zephId, "zeph_1772633109000");
  const Json written = waiting.toJson();
  EXPECT_TRUE(written["customersData"].is_null());
  EXPECT_FALSE(OfflineOrderModel::fromJson(written).customersData);
  EXPECT_EQ(written["offlineOrders"].size(), 12u);

  const auto input = CreateOrderInputModel::fromJson(json(R"({"cashPay":"10","user_id":42})"));
  EXPECT_FALSE(input.currencyCode);
  EXPECT_TRUE(input.toJson()["currency_code"].is_null());
  // The std::string on one side makes this a comparison of contents even where the other is a
  // plain C string.
  EXPECT_EQ(CreateOrderInputModel::kSourceType, std::string("LINUX"));
  // What the checkout puts in "tendered": the sum as a real's text form.
  EXPECT_EQ(shortestText(10 + 5.5), "15.5");
  // A whole sum keeps its decimal point, so zero is "0.0" and not "0".
  EXPECT_EQ(shortestText(0.0 + 0.0), "0.0");
}

TEST(OfflineOrders, TheCouponCodeFollowsTheDiscountAndMayBeAbsent) {
  CreateOrderInputModel input = CreateOrderInputModel::fromJson(json(R"({"discount":"{}","user_id":1})"));
  EXPECT_FALSE(input.couponCode);  // kept before the coupon was sent
  EXPECT_FALSE(input.toJson().contains("coupon_code"));
  input.couponCode = "save10";
  const Json written = input.toJson();
  // The 12 keys written without a coupon plus coupon_code. Unlike the other unset fields, an unset
  // coupon drops its key instead of writing null.
  ASSERT_EQ(written.size(), 13u);
  // Keys are copied out in the order they are written, because the place of coupon_code right
  // after discount is part of what is checked.
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  const auto discount = std::find(keys.begin(), keys.end(), "discount");
  ASSERT_NE(discount, keys.end());
  EXPECT_EQ(*(discount + 1), "coupon_code");
  EXPECT_EQ(CreateOrderInputModel::fromJson(written).couponCode, "save10");
  // Empty text is a value, not an absence: the key is still written.
  input.couponCode = "";
  EXPECT_EQ(input.toJson()["coupon_code"], "");
  expectRefusals<CreateOrderInputModel>(
      {{"a coupon code sent as a number", R"({"coupon_code":5})", ".coupon_code"}});
}

TEST(OfflineOrders, WrongKindsFailTheWholeOrder) {
  expectRefusals<CreateOrderInputModel>({
      {"a customer id sent as text", R"({"customer_id":"17"})", ".customer_id"},
      {"tendered sent as a number", R"({"tendered":15.5})", ".tendered"},
      {"the currency sent as text", R"({"currency_code":"USD"})", ".currency_code"},
      {"a cart sent as a list", R"({"cart":[]})", ".cart"},
      // Of two wrong values, the one the reader takes first is reported: tendered before customer_id.
      {"two wrong values", R"({"customer_id":"17","tendered":15.5})", ".tendered"},
  });
  // An error inside a nested model gets the outer keys put in front, so a bad code within
  // currency_code is reported from offlineOrders downwards.
  expectRefusals<OfflineOrderModel>({
      {"a bad currency inside", R"({"offlineOrders":{"currency_code":{"code":5}}})",
       ".offlineOrders.currency_code.code"},
      {"a bad customer inside", R"({"customersData":{"id":"17"}})", ".customersData.id"},
      {"a local key that is a number", R"({"zephId":1772633109000})", ".zephId"},
  });
}

}  // namespace
}  // namespace till::test
