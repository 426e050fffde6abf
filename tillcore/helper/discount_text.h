#pragma once
// The text of a manual discount as the invoices and receipts show it.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace till {

// For the map the cart's discount dialog stores ({"type", "amount"}): "Percent" gives "- ",
// the amount and "% "; "Fixed" gives "- ", the currency symbol, the amount and " "; any other
// type (or a value that is no map) twenty zeros. The amount is written as stored (a text as
// it is, a number in its text form). The symbol is the stored plain one (appCurrency) unless
// one is given.
std::string getDiscountText(const nlohmann::ordered_json& discount);
std::string getDiscountText(const nlohmann::ordered_json& discount, std::string_view symbol);

// A discount amount as shown (`shown`, made from the store's `markup`) read as a deduction:
// "- " before it when the amount is above zero; a zero or an amount already negative stays
// as it is.
std::string asDeduction(std::string_view markup, std::string shown);

}  // namespace till
