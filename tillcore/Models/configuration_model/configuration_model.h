#pragma once
// The store configuration of the "get-config" answer: `AppConfigurationModel` (the envelope
// with the two parts), `CurrencyDetails` (the "apif_script" part, kept in the settings as
// "currencyData"), `LoggedIn` (the cashier) and `ThemeColors` (kept as "theme_colors_storage").

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/json_value.h"
#include "Models/login_model/login_model.h"
#include "Models/payment_model/payment_model.h"
#include "Models/text_map.h"

namespace till {

struct ThemeColors {
  std::optional<std::string> primary;    // hexadecimal colour text
  std::optional<std::string> secondary;  // the accent
  std::optional<std::string> primaryLight;

  static ThemeColors fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const ThemeColors&) const = default;
};

struct LoggedIn {
  std::optional<std::int64_t> userId;
  std::optional<std::string> outletId;
  std::optional<std::string> fname;
  std::optional<std::string> lname;
  std::optional<std::string> email;
  std::optional<std::string> profilePic;
  std::optional<std::string> logoInvoice;
  JsonValue posUser;        // an object or null, not interpreted
  JsonValue outletData;     // an object or null, not interpreted
  JsonValue posScreenLogo;  // anything
  // "payment_option": the store's methods; a null element stays a null entry.
  std::optional<std::vector<std::optional<PaymentData>>> paymentOption;

  static LoggedIn fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const LoggedIn&) const = default;
};

struct CurrencyDetails {
  std::optional<std::string> currencyFormatSymbol;       // may be an HTML character reference
  std::optional<std::string> currencyFormat;             // "%s" symbol, "%v" amount
  std::optional<std::string> corvaneCurrency;            // ISO 4217 code
  std::optional<std::string> currencyFormatNumDecimals;  // decimal text; a JSON number fails
  std::optional<std::string> currencyFormatDecimalSep;
  std::optional<std::string> currencyFormatThousandSep;
  std::optional<LoggedIn> loggedIn;
  std::optional<TextMap> zqOrderStatuses;  // order-status slug to label
  std::optional<std::string> autoSync;     // "enable" switches automatic resync on
  std::optional<bool> qvPosValidateProductAtPay;
  std::optional<std::string> posInvoiceOptionEnabled;
  std::optional<ThemeColors> themeColors;
  std::optional<std::string> openingDrawerEnable;    // "enabled" switches the opening prompt on
  std::optional<std::string> orderStatusPermission;  // "enable" lets the cashier change statuses
  JsonValue posLowStockWarn;                         // anything; see lowStockThreshold

  static CurrencyDetails fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // all 15 keys
  bool operator==(const CurrencyDetails&) const = default;

  // The low-stock threshold of the product cards: the text form of "pos_low_stock_warn" read
  // as a number (5 and "5" alike), 0 when absent or not a number.
  double lowStockThreshold() const;

  // What the settings use when no currency is stored: written without blanks, the keys
  // "currency_format_symbol" "&#8377;", "currency_format" "%s%v", "corvane_currency" "INR".
  static const char* builtInDefaultText();
  static CurrencyDetails builtInDefault();
};

// The whole "get-config" answer; read only, nothing stores it whole.
struct AppConfigurationModel : BaseModel {
  std::optional<CurrencyDetails> apifScript;
  std::optional<ThemeColors> themeColors;  // when null, use apif_script's

  static AppConfigurationModel fromJson(const nlohmann::ordered_json& json);
  bool operator==(const AppConfigurationModel&) const = default;
};

}  // namespace till
