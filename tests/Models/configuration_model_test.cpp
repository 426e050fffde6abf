/*
 * Checks how the configuration answer becomes typed models and goes back to JSON. A fixture or a
 * short inline text is parsed to a tree, fromJson turns that tree into optional fields, and toJson
 * is held against the source. The refusal table pairs a wrong value with the path expected for it.
 * The remaining cases pin the built-in currency default and the number read from the low stock
 * warning. The tests share no state, so their order does not matter.
 */
#include "Models/configuration_model/configuration_model.h"

#include "model_test_support.h"

namespace till::test {
namespace {

TEST(ConfigurationModels, ConfigAnswerReadsAndItsStoredPartsWriteBackExactly) {
  const Json answer = modelFixture("get_config.json");
  const AppConfigurationModel config = AppConfigurationModel::fromJson(answer);
  EXPECT_EQ(config.success, true);
  EXPECT_EQ(config.status, "ok");
  // Asserted, not just expected: both parts are dereferenced below, and an empty one must stop the
  // test here.
  ASSERT_TRUE(config.apifScript && config.themeColors);
  EXPECT_EQ(config.themeColors->primary, "#1E88E5");
  expectWritesBackExactly<CurrencyDetails>(answer["apif_script"]);
  expectWritesBackExactly<ThemeColors>(answer["theme_colors"]);

  const CurrencyDetails& currency = *config.apifScript;
  EXPECT_EQ(currency.currencyFormatNumDecimals, "2");
  ASSERT_TRUE(currency.zqOrderStatuses);
  EXPECT_EQ(currency.zqOrderStatuses->entries.front().first, "wc-pending");  // order kept
  EXPECT_EQ(*currency.zqOrderStatuses->find("wc-completed"), "Completed");
  ASSERT_TRUE(currency.loggedIn && currency.loggedIn->paymentOption);
  const auto& methods = *currency.loggedIn->paymentOption;
  // The size has to be settled before the list is indexed, since operator[] on a vector does no
  // bounds check.
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(methods[0]->paymentSlug, "bacs");
  EXPECT_FALSE(methods[1].has_value());  // a null entry stays a null entry
  EXPECT_TRUE(currency.loggedIn->posUser.isObject());
}

TEST(ConfigurationModels, MissingPartsReadAsNull) {
  EXPECT_FALSE(AppConfigurationModel::fromJson(json(R"({"success":true})")).apifScript);
  // No colours at the top: null there, even when the configuration holds some.
  const auto config =
      AppConfigurationModel::fromJson(json(R"({"apif_script":{"theme_colors":{"primary":"#000000"}}})"));
  EXPECT_FALSE(config.themeColors);
  EXPECT_EQ(config.apifScript->themeColors->primary, "#000000");
}

TEST(ConfigurationModels, WrongKindsFailTheWholeAnswer) {
  // A path joins keys with dots and gives list places in brackets, counted from zero with null
  // entries included. In [null,"cash"] the null is accepted, so the complaint is about "cash" at
  // [1].
  expectRefusals<AppConfigurationModel>({
      {"decimals as a number", R"({"apif_script":{"currency_format_num_decimals":2}})",
       ".apif_script.currency_format_num_decimals"},
      {"a status label that is a number",
       R"({"apif_script":{"zq_order_statuses":{"wc-on-hold":"On hold","x":1}}})",
       ".apif_script.zq_order_statuses.x"},
      {"pos_user as a list", R"({"apif_script":{"logged_in":{"pos_user":[]}}})",
       ".apif_script.logged_in.pos_user"},
      {"a payment option that is no object",
       R"({"apif_script":{"logged_in":{"payment_option":[null,"cash"]}}})",
       ".apif_script.logged_in.payment_option[1]"},
      {"a payment id sent as a number", R"({"apif_script":{"logged_in":{"payment_option":[{"id":3}]}}})",
       ".apif_script.logged_in.payment_option[0].id"},
      {"colours as text", R"({"theme_colors":"#fff"})", ".theme_colors"},
      {"the envelope's status as 401", R"({"status":401})", ".status"},
      {"a user id sent as text", R"({"apif_script":{"logged_in":{"user_id":"42"}}})",
       ".apif_script.logged_in.user_id"},
  });
}

TEST(ConfigurationModels, BuiltInDefaultHasThreeFieldsAndWritesFifteenKeys) {
  // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(CurrencyDetails::builtInDefaultText(),
               R"({"currency_format_symbol":"&#8377;","currency_format":"%s%v","corvane_currency":"INR"})");
  const CurrencyDetails d = CurrencyDetails::builtInDefault();
  EXPECT_EQ(d.currencyFormatSymbol, "&#8377;");
  EXPECT_EQ(d.currencyFormat, "%s%v");
  EXPECT_EQ(d.corvaneCurrency, "INR");
  const Json written = d.toJson();
  // Fields without a value are written as null rather than left out: 3 set fields and 12 nulls
  // make the 15 keys.
  ASSERT_EQ(written.size(), 15u);
  int nulls = 0;
  for (const auto& [key, value] : written.items()) nulls += value.is_null();
  EXPECT_EQ(nulls, 12);
  EXPECT_EQ(CurrencyDetails::fromJson(written), d);
}

TEST(ConfigurationModels, LowStockThresholdReadsTheTextForm) {
  // warn is raw JSON spliced into the object, so "5" with inner quotes is a JSON text and 5
  // without them a JSON number. Spaces around the digits are tolerated, and whatever gives no
  // number counts as 0.
  const struct {
    const char* warn;
    double threshold;
  } cases[] = {{R"("5")", 5}, {"5", 5},         {"2.5", 2.5}, {R"(" 7 ")", 7},
               {"null", 0},   {R"("none")", 0}, {"true", 0},  {"[5]", 0}};
  for (const auto& c : cases) {
    const auto d = CurrencyDetails::fromJson(json(std::string(R"({"pos_low_stock_warn":)") + c.warn + "}"));
    EXPECT_EQ(d.lowStockThreshold(), c.threshold) << c.warn;
  }
  EXPECT_EQ(CurrencyDetails{}.lowStockThreshold(), 0);
}

}  // namespace
}  // namespace till::test
