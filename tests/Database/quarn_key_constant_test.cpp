/*
 * Checks the texts under which entries are stored, both the fixed ones and those that end in an
 * id. The fixture empties the session container before and after each test, so a user id set in
 * one test doesn't leak into the next. Whole strings are compared, because one changed character
 * would name a different entry.
 */
#include "Database/quarn_key_constant.h"

#include <gtest/gtest.h>

#include "shared_settings.h"

using namespace till;

namespace {

class QuarnKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { test::signOutShared(); }
  void TearDown() override { test::signOutShared(); }
  const QuarnConstants& keys = QuarnConstants::keys();
};

TEST_F(QuarnKeysTest, TheFixedKeysAreTheStoredTexts) {
  EXPECT_EQ(QuarnConstants::orderListKey, "/order_list_key");
  EXPECT_EQ(QuarnConstants::offlineOrdersKey, "/get_offline_orders");
  EXPECT_EQ(QuarnConstants::countryListKey, "/get_country_list");
  EXPECT_EQ(QuarnConstants::cashDrawerKey, "/get_cash_drawer_key");
  EXPECT_EQ(QuarnConstants::cartBoxKey, "/cart_box_name");
  EXPECT_EQ(QuarnConstants::customProductsKey, "custom_products_key");
  EXPECT_EQ(QuarnConstants::customerListKey, "/get_customer_box_name");
  EXPECT_EQ(QuarnConstants::defaultCustomerKey, "default_customer_box");
  EXPECT_EQ(QuarnConstants::paymentMethodKey, "/payment_method_box");
}

TEST_F(QuarnKeysTest, PerUserKeysEndInZeroBeforeASignIn) {
  // Opens the settings but stores no user id, so the first two keys fall back to 0. The other
  // three only echo the "0" passed to them.
  test::sharedSettings();
  EXPECT_EQ(keys.closedDrawerDataKey(), "/closedDrawerData0");
  EXPECT_EQ(keys.holdCartBoxKey(), "/hold_cart_box_key 0");
  EXPECT_EQ(keys.getCategoryProductsKey("0"), "/category_products_key 0");
  EXPECT_EQ(keys.getHomeProductsKey("0"), "/home_products_key 0");
  EXPECT_EQ(keys.getProductIdKey("0"), "/product_ids 0");
}

TEST_F(QuarnKeysTest, TheCurrentUserIsReadAtEachUse) {
  AppStoragePref& settings = test::sharedSettings();
  settings.setUserId("7");
  EXPECT_EQ(keys.closedDrawerDataKey(), "/closedDrawerData7");
  EXPECT_EQ(keys.holdCartBoxKey(), "/hold_cart_box_key 7");
  // The same keys object answers before and after, so 7 giving way to 9 shows that no id is kept
  // from the first call.
  test::signOutShared();
  settings.setUserId("9");
  EXPECT_EQ(keys.closedDrawerDataKey(), "/closedDrawerData9");
  EXPECT_EQ(keys.holdCartBoxKey(), "/hold_cart_box_key 9");
  EXPECT_EQ(keys.getHomeProductsKey("12"), "/home_products_key 12");  // the caller's id, not the current one
}

}  // namespace
