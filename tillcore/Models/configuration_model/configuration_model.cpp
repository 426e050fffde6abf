/*
 * Maps the store configuration answer to its records and turns the nested parts back into JSON.
 * Each record has one field table, built on first use and shared by its reader and, where it has
 * one, its writer. The envelope has only a reader. CurrencyDetails also supplies the low-stock
 * threshold and a built-in default currency, which passes through the same parser and reader as
 * any other JSON text.
 */
#include "Models/configuration_model/configuration_model.h"

#include "Models/json_record.h"
#include "Models/login_model/base_model_fields.h"
#include "platform/json_text.h"

namespace till {
namespace {

using namespace record;

const auto& themeFields() {
  static const auto fields = std::tuple{
      field("primary", &ThemeColors::primary),
      field("secondary", &ThemeColors::secondary),
      field("primary_light", &ThemeColors::primaryLight),
  };
  return fields;
}

const auto& loggedInFields() {
  // pos_user and outlet_data are carried along as plain JSON objects. The elements of
  // payment_option are not marked as required, so a null among them is kept, unlike in the cart's
  // variation list.
  static const auto fields = std::tuple{
      field("user_id", &LoggedIn::userId),
      field("outlet_id", &LoggedIn::outletId),
      field("fname", &LoggedIn::fname),
      field("lname", &LoggedIn::lname),
      field("email", &LoggedIn::email),
      field("profile_pic", &LoggedIn::profilePic),
      field("logo_invoice", &LoggedIn::logoInvoice),
      field("pos_user", &LoggedIn::posUser, Object{}),
      field("outlet_data", &LoggedIn::outletData, Object{}),
      field("pos_screen_logo", &LoggedIn::posScreenLogo),
      field("payment_option", &LoggedIn::paymentOption, ListOf<Rec<PaymentData>>{}),
  };
  return fields;
}

const auto& currencyFields() {
  // A key that is not listed here has no member to hold it, so it is lost between fromJson and
  // toJson.
  static const auto fields = std::tuple{
      field("currency_format_symbol", &CurrencyDetails::currencyFormatSymbol),
      field("currency_format", &CurrencyDetails::currencyFormat),
      field("corvane_currency", &CurrencyDetails::corvaneCurrency),
      field("currency_format_num_decimals", &CurrencyDetails::currencyFormatNumDecimals),
      field("currency_format_decimal_sep", &CurrencyDetails::currencyFormatDecimalSep),
      field("currency_format_thousand_sep", &CurrencyDetails::currencyFormatThousandSep),
      field("logged_in", &CurrencyDetails::loggedIn),
      field("zq_order_statuses", &CurrencyDetails::zqOrderStatuses),
      field("auto_sync", &CurrencyDetails::autoSync),
      field("qv_pos_validate_product_at_pay", &CurrencyDetails::qvPosValidateProductAtPay),
      field("pos_invoice_option_enabled", &CurrencyDetails::posInvoiceOptionEnabled),
      field("theme_colors", &CurrencyDetails::themeColors),
      field("opening_drawer_enable", &CurrencyDetails::openingDrawerEnable),
      field("order_status_permission", &CurrencyDetails::orderStatusPermission),
      field("pos_low_stock_warn", &CurrencyDetails::posLowStockWarn),
  };
  return fields;
}

const auto& configurationFields() {
  // The envelope's entries come first and the two own ones follow, so a single readRecord call
  // fills the base and the derived members.
  static const auto fields =
      std::tuple_cat(baseModelFields(), std::tuple{
                                            field("apif_script", &AppConfigurationModel::apifScript),
                                            field("theme_colors", &AppConfigurationModel::themeColors),
                                        });
  return fields;
}

}  // namespace

ThemeColors ThemeColors::fromJson(const Json& json) {
  return readRecord<ThemeColors>("ThemeColors", json, themeFields());
}
Json ThemeColors::toJson() const { return writeRecord(*this, themeFields()); }

LoggedIn LoggedIn::fromJson(const Json& json) {
  return readRecord<LoggedIn>("LoggedIn", json, loggedInFields());
}
Json LoggedIn::toJson() const { return writeRecord(*this, loggedInFields()); }

CurrencyDetails CurrencyDetails::fromJson(const Json& json) {
  return readRecord<CurrencyDetails>("CurrencyDetails", json, currencyFields());
}
Json CurrencyDetails::toJson() const { return writeRecord(*this, currencyFields()); }

double CurrencyDetails::lowStockThreshold() const {
  // Null is answered before a text form is taken, so the result does not depend on how null would
  // be spelled.
  if (posLowStockWarn.isNull()) return 0;
  // A text such as "abc" gives 0 just like a missing setting; only posLowStockWarn itself still
  // shows the difference.
  return numberOfTextForm(posLowStockWarn).value_or(0);
}

const char* CurrencyDetails::builtInDefaultText() {
  // Must stay valid JSON with texts as values, since builtInDefault reads it with the ordinary
  // reader. The symbol is an HTML character reference, so it has to be resolved before it is shown
  // as plain text.
  return R"({"currency_format_symbol":"&#8377;","currency_format":"%s%v","corvane_currency":"INR"})";
}

// Parsed anew on each call. Only the three currency keys are set; the rest stay null, so
// lowStockThreshold gives 0 on this record.
CurrencyDetails CurrencyDetails::builtInDefault() { return fromJson(parseJsonText(builtInDefaultText())); }

AppConfigurationModel AppConfigurationModel::fromJson(const Json& json) {
  return readRecord<AppConfigurationModel>("AppConfigurationModel", json, configurationFields());
}

}  // namespace till
