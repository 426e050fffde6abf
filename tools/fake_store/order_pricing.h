#pragma once
// What the loopback store charges for an order input, computed as the till computes a sale
// (unit price: the special price when it is below the price; times quantity and weight;
// coupon; tax lowered by the coupon's share; manual discount; change as the balance), and
// its amounts in the store's price markup.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fake_store {

using Json = nlohmann::ordered_json;

struct PricedLine {
  long long qty = 1;
  double unitCharged = 0;  // the unit price times the weight bought
  double total = 0;        // qty x unitCharged
};

struct PricedOrder {
  std::vector<PricedLine> lines;  // one per cart line, in order
  double subtotal = 0;
  double coupon = 0;
  double tax = 0;
  double discount = 0;
  double total = 0;
  double cash = 0;
  double card = 0;
  double balance = 0;  // the change handed back, never below 0
};

// cart: the decoded cart lines; coupons: the store's coupons, matched by "coupon_code"
// (letter case ignored).
PricedOrder priceOrder(const Json& input, const Json& cart, const Json& coupons, int decimals);

// The currency configuration's decimals ("currency_format_num_decimals"; 2 when absent).
int currencyDecimals(const Json& currency);
// An amount as the store writes it: the symbol and amount spans in its pattern, decimals and
// separators ("<span class=\"corvane-Price-amount amount\">...&#36;</span>1,234.50</span>").
std::string priceMarkup(double value, const Json& currency);

}  // namespace fake_store
