#pragma once
// The text of a manual discount as the cart, the details pages, the invoices and the receipts
// show it, in the store's writing.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "helper/extensions.h"

namespace till {

// The amount of a "Fixed" discount map ({"type", "amount"}: a decimal text or a number); none
// for another kind, or an amount that is no number.
std::optional<double> fixedDiscountAmount(const nlohmann::ordered_json& discount);

// A percentage or a coupon's figure as stored ("5.5") with the store's decimal mark ("5,5").
std::string inStoreWriting(std::string_view number, const CurrencyFormat& format);

// For the map the cart's discount dialog stores: "Percent" gives "- ", the amount in the
// store's writing and "% " ("- 5,5% "); "Fixed" gives "- " and the amount in the store's price
// format ("- 5,50 €"; an amount that is no number: "- ", the plain symbol, the amount as
// stored and " "); any other type (or a value that is no map) twenty zeros. Without a format,
// the stored one.
std::string getDiscountText(const nlohmann::ordered_json& discount);
std::string getDiscountText(const nlohmann::ordered_json& discount, const CurrencyFormat& format);

// A discount amount as shown (`shown`, made from the store's `markup`) read as a deduction:
// "- " before it when the amount is above zero; a zero or an amount already negative stays
// as it is.
std::string asDeduction(std::string_view markup, std::string shown);

}  // namespace till
