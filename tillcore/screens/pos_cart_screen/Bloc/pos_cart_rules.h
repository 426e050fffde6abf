#pragma once
// The cart page's rules that are not drawing: the customer tile's texts, the discount and
// coupon texts, the custom-product form's checks and line, and what stops "Pay" and "Hold
// Cart". The page draws what these give.

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"

namespace till {

struct CustomerTileTexts {
  std::string name;        // "Guest Customer" without a name or e-mail
  std::string badge;       // the name's first letter in upper case, "C" for an empty name
  std::string secondLine;  // the e-mail, else "Click to select or change customer"
  std::string action;      // "Select" without a customer, "Change" with one
};
CustomerTileTexts customerTileTexts(const std::optional<CustomersData>& customer);

// "- 10% " for Percent, "- $5 " for Fixed (the amount as typed); "" for another kind.
std::string getDiscountText(const nlohmann::ordered_json& discount, const std::string& symbol);
// "- $ 5" for fixed_cart, "- 10%" for percent, "" for other kinds or a missing coupon map.
std::string getCouponDetails(const nlohmann::ordered_json& coupon, const std::string& symbol);
// "Coupon (SAVE10)"; "Coupon ()" when the answer has no code.
std::string couponRowLabel(const nlohmann::ordered_json& coupon);

// The weighed line's second line: "1.25 kg × " and the formatted unit price; "" for a line
// that is not weighed.
std::string weightLineText(const CartModel& line);
// The "Tax" row shows when the tax rounded to the currency's decimals is not 0.
bool showTaxRow(double tax);

// The custom-product form's checks: the message, or none.
std::optional<std::string> validateCustomName(const std::string& name);
std::optional<std::string> validateCustomPrice(const std::string& price);

// Random text of [a-zA-Z0-9-].
std::string generateRandomString(int length, const std::function<std::uint32_t()>& random);
// The custom line of the form: id = product_id drawn 0..9999, price = special = total the
// price text, the sample picture as an <img> (an empty src without one).
CartModel customProductLine(const std::string& name, const std::string& price, const std::string& sampleImage,
                            const std::function<std::uint32_t()>& random);

// What stops "Pay" and "Hold Cart", checked in this order.
enum class CheckoutStop { none, noCustomer, emptyCart, discountRemoved };
CheckoutStop checkoutStop(const std::optional<CustomersData>& customer, const std::vector<CartModel>& lines,
                          const nlohmann::ordered_json& coupon, const nlohmann::ordered_json& discount);

inline constexpr const char* kDiscountRemoved = "Discount removed: it no longer fits the cart total.";

}  // namespace till
