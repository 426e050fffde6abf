#pragma once
// Orders whose rows miss the store's total by a rounding, in several store formats, for the
// tests of each document of an order (the details page, the receipt, the invoice): each reads
// its rows back and checks that they add up to its total, with the same "Rounding" row.

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "helper/extensions.h"
#include "order_pricing.h"

namespace till::test {

struct RoundingStore {
  const char* name;
  nlohmann::ordered_json currency;  // the store's currency configuration
  CurrencyFormat format() const {
    auto text = [&](const char* key) -> std::optional<std::string> {
      if (!currency.contains(key)) return std::nullopt;
      return currency[key].get<std::string>();
    };
    return CurrencyFormat{text("currency_format_symbol"), text("currency_format"),
                          text("currency_format_num_decimals"), text("currency_format_thousand_sep"),
                          text("currency_format_decimal_sep")};
  }
  int decimals() const { return fake_store::currencyDecimals(currency); }
  // A value as the store writes it in its markup.
  std::string markup(double value) const { return fake_store::priceMarkup(value, currency); }
  // The figure of an amount a document shows in this store's writing ("- 1.282,54 €" gives
  // -1282.54): its digits and decimal mark, negative after a leading "-".
  double read(const std::string& shown) const {
    const std::string mark = currency.value("currency_format_decimal_sep", ".");
    std::string digits;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const char c = shown[i];
      if (c >= '0' && c <= '9') {
        digits += c;
      } else if (shown.compare(i, mark.size(), mark) == 0 && !digits.empty()) {
        digits += '.';
        i += mark.size() - 1;
      }
    }
    const std::size_t first = shown.find_first_not_of(' ');
    const bool minus = first != std::string::npos && shown[first] == '-';
    return (minus ? -1 : 1) * std::stod(digits.empty() ? "0" : digits);
  }
};

inline std::vector<RoundingStore> roundingStores() {
  using Json = nlohmann::ordered_json;
  return {
      {"dot dollar before", Json{{"currency_format_symbol", "&#36;"},
                                 {"currency_format", "%s%v"},
                                 {"currency_format_num_decimals", "2"},
                                 {"currency_format_thousand_sep", ","},
                                 {"currency_format_decimal_sep", "."}}},
      {"comma euro after", Json{{"currency_format_symbol", "&euro;"},
                                {"currency_format", "%v %s"},
                                {"currency_format_num_decimals", "2"},
                                {"currency_format_thousand_sep", "."},
                                {"currency_format_decimal_sep", ","},
                                {"corvane_currency", "EUR"}}},
      {"no decimals", Json{{"currency_format_symbol", "kr"},
                           {"currency_format", "%v %s"},
                           {"currency_format_num_decimals", "0"},
                           {"currency_format_thousand_sep", " "},
                           {"currency_format_decimal_sep", ","}}},
      {"three decimals", Json{{"currency_format_symbol", "KD"},
                              {"currency_format", "%s %v"},
                              {"currency_format_num_decimals", "3"},
                              {"currency_format_thousand_sep", ","},
                              {"currency_format_decimal_sep", "."}}},
  };
}

// By how many units of the last decimal the store's total misses the rows: -1, +1 and 0.
inline const int kRoundingGaps[] = {-1, 1, 0};

// A plain decimal text with `decimals` decimals, as the store writes "order_total".
inline std::string plainFixed(double value, int decimals) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, end);
}

// An online order of a 10 % coupon and a fixed discount: subtotal 1,282.54, discount 133.75
// and tax 214.86 (1,283 / 134 / 215 without decimals, 1,282.541 / 133.752 / 214.863 with
// three), whose total misses their sum by `gap` units.
inline nlohmann::ordered_json roundingOrder(const RoundingStore& store, int gap) {
  const int d = store.decimals();
  const double subtotal = d == 0 ? 1283 : d == 3 ? 1282.541 : 1282.54;
  const double discount = d == 0 ? 134 : d == 3 ? 133.752 : 133.75;
  const double tax = d == 0 ? 215 : d == 3 ? 214.863 : 214.86;
  const double total = subtotal - discount + tax + gap * std::pow(10.0, -d);
  return nlohmann::ordered_json{
      {"id", 1001},
      {"order_number", "1001"},
      {"order_date", "Dec 18, 2026"},
      {"email", "ana@example.com"},
      {"payment_mode", "cash"},
      {"currency", store.currency.value("currency_format_symbol", "")},
      {"products",
       nlohmann::ordered_json::array(
           {{{"product_name", "Oven"}, {"qty", 1}, {"product_total_price", store.markup(subtotal)}}})},
      {"cart_subtotal", store.markup(subtotal)},
      {"discount", store.markup(discount)},
      {"tax_lines", nlohmann::ordered_json::array({{{"title", "VAT"}, {"total", store.markup(tax)}}})},
      {"order_total", plainFixed(total, d)},
      {"order_formatted_total", store.markup(total)},
      {"cashPay", "2000"},
      {"cashPay_html", store.markup(2000)},
      {"cardPay_html", store.markup(0)},
      {"balance", store.markup(2000 - total)}};
}

// The rounding row's figure: none where the rows add up, else the gap signed as a discount is.
inline std::optional<double> expectedRounding(const RoundingStore& store, int gap) {
  if (gap == 0) return std::nullopt;
  return gap * std::pow(10.0, -store.decimals());
}

// Sales kept offline, in a "." store with two decimals: each line's tax is shown rounded on a
// row of its own, and the total charged is rounded once.
struct OfflineRoundingCase {
  const char* what;
  nlohmann::ordered_json cart;
  std::string discount;
  std::optional<double> rounding;
};
inline std::vector<OfflineRoundingCase> offlineRoundingCases() {
  using Json = nlohmann::ordered_json;
  // 10 + 10 and a tax of 0.004 each: the rows show 20.00 and two taxes of 0.00; 20.008 is charged as 20.01.
  const Json small =
      Json::array({{{"product_id", 1}, {"name", "Pen"}, {"price", "10"}, {"quantity", 1}, {"tax", 0.004}},
                   {{"product_id", 2}, {"name", "Ink"}, {"price", "10"}, {"quantity", 1}, {"tax", 0.004}}});
  Json whole = small;
  whole[0]["tax"] = whole[1]["tax"] = 0.5;
  return {{"taxes rounded down", small, "{}", 0.01},
          {"and a fixed discount", small, R"({"type":"Fixed","amount":"2"})", 0.01},
          // A percentage shows no amount to add up.
          {"and a percentage", small, R"({"type":"Percent","amount":"10"})", std::nullopt},
          {"whole taxes", whole, "{}", std::nullopt}};
}

}  // namespace till::test
