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
#include "helper/extensions.h"

namespace till {

struct CustomerTileTexts {
  std::string name;        // "Guest Customer" without a name or e-mail
  std::string badge;       // the name's first letter in upper case, "C" for an empty name
  std::string secondLine;  // the e-mail, else "Click to select or change customer"
  std::string action;      // "Select" without a customer, "Change" with one
};
CustomerTileTexts customerTileTexts(const std::optional<CustomersData>& customer);

// In the store's writing: "- " and the coupon's price in its price format for fixed_cart
// ("- 5,00 €"), "- " and the percentage for percent ("- 12,5%"); "" for other kinds or a
// missing coupon map.
std::string getCouponDetails(const nlohmann::ordered_json& coupon, const CurrencyFormat& format);
// "Coupon (SAVE10)"; "Coupon ()" when the answer has no code.
std::string couponRowLabel(const nlohmann::ordered_json& coupon);

// The price section's figures and row texts, made by the controller from the lines and the
// sale's coupon and discount; the page only draws them.
struct CartSummary {
  double subtotal = 0;
  double tax = 0;
  bool showTax = false;                     // showTaxRow
  double grandTotal = 0;                    // rounded to the currency's decimals
  std::optional<std::string> discountText;  // none without a discount (getDiscountText)
  std::optional<std::string> couponLabel;   // none without a coupon (couponRowLabel)
  std::string couponText;                   // getCouponDetails
  bool operator==(const CartSummary&) const = default;
};
CartSummary cartSummary(const std::vector<CartModel>& lines, const nlohmann::ordered_json& coupon,
                        const nlohmann::ordered_json& discount, const CurrencyFormat& format);
// With the sale's coupon and discount as they are now and the stored format.
CartSummary cartSummary(const std::vector<CartModel>& lines);

// The weighed line's second line: "1.25 kg × " and the formatted unit price; "" for a line
// that is not weighed.
std::string weightLineText(const CartModel& line);
// The "Tax" row shows when the tax rounded to the currency's decimals is not 0.
bool showTaxRow(double tax);

// The custom-product form's checks: the message, or none. The price is typed in the store's
// writing, with at most the currency's decimals (typedAmountText).
std::optional<std::string> validateCustomName(const std::string& name);
std::optional<std::string> validateCustomPrice(const std::string& price);
// The amount of the discount dialog as the sale keeps it ("5,50" gives "5.50"); a Fixed one
// has at most the currency's decimals. None when it is no amount.
std::optional<std::string> typedDiscountAmount(const std::string& kind, const std::string& typed);

// Random text of [a-zA-Z0-9-].
std::string generateRandomString(int length, const std::function<std::uint32_t()>& random);
// The custom line of the form: id = product_id drawn 0..9999, price = special = total the
// typed price as the sale keeps it ("5,50" gives "5.50"), the sample picture as an <img> (an empty src
// without one).
CartModel customProductLine(const std::string& name, const std::string& price, const std::string& sampleImage,
                            const std::function<std::uint32_t()>& random);

// What stops "Pay" and "Hold Cart", checked in this order.
enum class CheckoutStop { none, noCustomer, emptyCart, discountRemoved };
CheckoutStop checkoutStop(const std::optional<CustomersData>& customer, const std::vector<CartModel>& lines,
                          const nlohmann::ordered_json& coupon, const nlohmann::ordered_json& discount);

inline constexpr const char* kDiscountRemoved = "Discount removed: it no longer fits the cart total.";

}  // namespace till
