// The cart page's rules without a display: the customer tile, the discount and coupon texts
// (the typed amounts and the figures in each store's writing are in cart_money_table_test),
// the custom-product checks and line, and what stops "Pay" and "Hold Cart".

#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "helper/discount_text.h"
#include "helper/extensions.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// An empty string leaves the field unset instead of storing "", so a case can tell a missing part
// from a blank one such as the last name " ". The pointers are read at once and must not be null.
CustomersData ruleCustomer(std::optional<std::int64_t> id, const char* first, const char* last,
                           const char* email) {
  CustomersData c;
  c.id = id;
  if (*first) c.firstName = first;
  if (*last) c.lastName = last;
  if (*email) c.email = email;
  return c;
}

TEST(PosCartRules, TheCustomerTile) {
  struct Case {
    std::optional<CustomersData> customer;
    CustomerTileTexts texts;
  };
  // The action depends on whether there is a customer at all, not on its name: the nameless
  // customer 3 still gives "Change". A blank last name adds no space after "anna", the email
  // stands in for a missing name, and the badge is a whole character in upper case, not a byte.
  const Case cases[] = {
      {std::nullopt, {"Guest Customer", "G", "Click to select or change customer", "Select"}},
      {ruleCustomer(3, "anna", " ", "a@example.com"), {"anna", "A", "a@example.com", "Change"}},
      {ruleCustomer(3, "", "", "walkin@example.com"),
       {"walkin@example.com", "W", "walkin@example.com", "Change"}},
      {ruleCustomer(3, "", "", ""), {"Guest Customer", "G", "Click to select or change customer", "Change"}},
      {ruleCustomer(3, "\u00E9mile", "Zola", ""),
       {"\u00E9mile Zola", "\u00C9", "Click to select or change customer", "Change"}},
  };
  for (const Case& c : cases) {
    CustomerTileTexts t = customerTileTexts(c.customer);
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.name, c.texts.name);
    EXPECT_EQ(t.badge, c.texts.badge);
    EXPECT_EQ(t.secondLine, c.texts.secondLine);
    EXPECT_EQ(t.action, c.texts.action);
  }
}

TEST(PosCartRules, DiscountAndCouponTextsAreInTheStoresWritingAndNeverFailOnMissingParts) {
  // By position: the symbol as an HTML entity, the pattern, the decimals, the thousands mark and
  // the decimal mark. The two stores swap the marks, so 1234.5 becomes 1.234,50 in the second.
  const CurrencyFormat dollars{"&#36;", "%s%v", "2", ",", "."};
  const CurrencyFormat euros{"&euro;", "%v %s", "2", ".", ","};
  // A percentage keeps the digits as given, without padding to two decimals; only the mark
  // changes, "5.5" to "5,5". The trailing space is part of the expected text.
  EXPECT_EQ(getDiscountText({{"type", "Percent"}, {"amount", "10"}}, dollars), "- 10% ");
  EXPECT_EQ(getDiscountText({{"type", "Percent"}, {"amount", "5.5"}}, euros), "- 5,5% ");
  EXPECT_EQ(getDiscountText({{"type", "Fixed"}, {"amount", "2.5"}}, dollars), "- $2.50");
  EXPECT_EQ(getDiscountText({{"type", "Fixed"}, {"amount", "1234.5"}}, euros), "- 1.234,50 \u20AC");
  // An amount that is no number is shown as it stands beside the symbol instead of throwing.
  EXPECT_EQ(getDiscountText({{"type", "Fixed"}, {"amount", "abc"}}, dollars), "- $abc ");
  Json fixed = {{"coupon", {{"code", "FIVEOFF"}, {"type", "fixed_cart"}, {"price", 5}}}};
  EXPECT_EQ(getCouponDetails(fixed, dollars), "- $5.00");
  EXPECT_EQ(getCouponDetails(fixed, euros), "- 5,00 \u20AC");
  EXPECT_EQ(couponRowLabel(fixed), "Coupon (FIVEOFF)");
  // The price may be a JSON number, as the 5 above, or a string as here, and the code may be
  // absent.
  Json percent = {{"coupon", {{"type", "percent"}, {"price", "12.5"}}}};
  EXPECT_EQ(getCouponDetails(percent, dollars), "- 12.5%");
  EXPECT_EQ(getCouponDetails(percent, euros), "- 12,5%");
  EXPECT_EQ(couponRowLabel(percent), "Coupon ()");
  EXPECT_EQ(getCouponDetails({{"success", true}}, dollars), "");
  // Here "coupon" is a string, not an object, so no code can be looked up in it and the brackets
  // stay empty.
  EXPECT_EQ(couponRowLabel({{"coupon", "SAVE10"}}), "Coupon ()");
}

TEST(PosCartRules, TheTaxRowShowsWhenTheTaxRoundsToSomething) {
  // With two decimals 0.005 rounds up to 0.01 and shows the row, while 0.004 rounds to 0.00 and
  // hides it. The source outlives this test, hence the reset at the end.
  setCurrencyFormatSource([] { return CurrencyFormat{"$", "%s%v", "2", {}, {}}; });
  EXPECT_TRUE(showTaxRow(0.75));
  EXPECT_TRUE(showTaxRow(0.005));
  EXPECT_FALSE(showTaxRow(0.004));
  EXPECT_FALSE(showTaxRow(0));
  setCurrencyFormatSource({});
}

TEST(PosCartRules, TheCustomProductChecks) {
  // Characters are counted, not bytes: the last name here takes four bytes in UTF-8 but is three
  // characters, so it is refused.
  for (const char* name : {"", "abc", "ab\u00E9"})
    EXPECT_EQ(validateCustomName(name), "Product name length must be more 3");
  for (const char* name : {"abcd", "Caf\u00E9", "\U0001F381 box"})
    EXPECT_EQ(validateCustomName(name), std::nullopt);
  // Only plain decimals above zero with at most two places pass. Exponents, hex, "inf" and "nan"
  // are listed because the C number parsers accept them.
  for (const char* price : {"", "abc", "-5", "0", "0.0", "1e3", "0x10", "inf", "nan", "1,5", "2.505", "."})
    EXPECT_EQ(validateCustomPrice(price), "Please enter a valid Price") << price;
  for (const char* price : {"5", "2.50", ".5", "12.", " 5 "})
    EXPECT_EQ(validateCustomPrice(price), std::nullopt) << price;
}

TEST(PosCartRules, TheCustomLine) {
  // A counter in place of chance makes the id predictable: the draw 12345 gives 2345.
  std::uint32_t next = 12345;
  auto random = [&] { return next++; };
  CartModel line = customProductLine("Gift wrapping", "2.50", "https://shop.example/a\"b.png", random);
  EXPECT_EQ(line.productId, 2345);
  EXPECT_EQ(line.id, 2345);
  EXPECT_EQ(line.type, "custom");
  EXPECT_EQ(line.price, JsonValue("2.50"));
  EXPECT_EQ(line.special, JsonValue("2.50"));
  EXPECT_EQ(line.total, "2.50");
  EXPECT_EQ(line.quantity, 1);
  EXPECT_EQ(line.options, JsonValue("false"));
  EXPECT_EQ(line.originalTax, 2.0);
  EXPECT_EQ(line.taxLabel, "(excl. tax)");
  EXPECT_FALSE(line.tax);
  EXPECT_EQ(line.weightUnit, "0");
  const std::string remove = *line.remove.asString();
  // Five characters for "2345-" and twenty drawn ones. It asserts, since substr(5) throws on a
  // text shorter than five.
  ASSERT_EQ(remove.size(), 5u + 20u);
  EXPECT_EQ(remove.substr(0, 5), "2345-");
  for (char c : remove.substr(5)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << c;
  // The address cannot break out of its attribute.
  EXPECT_EQ(line.image, "<img src=\"https://shop.example/a&quot;b.png\" width=\"150\" height=\"150\">");
  EXPECT_EQ(line.extractHtml(), "https://shop.example/a&quot;b.png");
  EXPECT_EQ(customProductLine("abcd", "1", "", random).image, "<img src=\"\" width=\"150\" height=\"150\">");
}

TEST(PosCartRules, WhatStopsPayAndHold) {
  // One line worth 10. A fixed discount of 10 equals the total and is taken off, while 9 leaves 1
  // to pay and passes. A customer with id 0 or with no id counts as none.
  std::vector<CartModel> lines(1);
  lines[0].productId = 1;
  lines[0].price = "10";
  const Json none = Json::object();
  EXPECT_EQ(checkoutStop(std::nullopt, lines, none, none), CheckoutStop::noCustomer);
  EXPECT_EQ(checkoutStop(ruleCustomer(0, "a", "", ""), lines, none, none), CheckoutStop::noCustomer);
  EXPECT_EQ(checkoutStop(ruleCustomer(std::nullopt, "a", "", ""), lines, none, none),
            CheckoutStop::noCustomer);
  EXPECT_EQ(checkoutStop(ruleCustomer(5, "a", "", ""), {}, none, none), CheckoutStop::emptyCart);
  EXPECT_EQ(checkoutStop(ruleCustomer(5, "a", "", ""), lines, none, {{"type", "Fixed"}, {"amount", "10"}}),
            CheckoutStop::discountRemoved);
  EXPECT_EQ(checkoutStop(ruleCustomer(5, "a", "", ""), lines, none, {{"type", "Fixed"}, {"amount", "9"}}),
            CheckoutStop::none);
}

}  // namespace
