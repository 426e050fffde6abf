/*
 * Holds the cart page's rules and texts apart from its widgets: what each row shows, which typed
 * names and prices are accepted, how a custom product's line is built and what stops a checkout.
 * Coupon and discount come in as JSON maps in which empty means none. Most functions depend on
 * their arguments alone, but the short cartSummary and weightLineText also read the stored
 * settings or the sale's shared data.
 */
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "Database/global_data.h"
#include "helper/discount_text.h"
#include "helper/extensions.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Missing, null and non-map input all become an empty text. Other values are turned into text, so
// a price sent as a number is read like one sent as a string.
std::string textAt(const Json& map, const char* key) {
  if (!map.is_object()) return "";
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : JsonValue(*it).textForm();
}

}  // namespace

CustomerTileTexts customerTileTexts(const std::optional<CustomersData>& customer) {
  CustomerTileTexts t;
  std::string email = customer ? customer->email.value_or("") : "";
  if (customer)
    t.name =
        std::string(trimWhiteSpace(customer->firstName.value_or("") + " " + customer->lastName.value_or("")));
  if (t.name.empty()) t.name = email;
  if (t.name.empty()) t.name = "Guest Customer";
  // GLib returns -1 for invalid UTF-8 and -2 for a sequence cut short. Either gives the badge "C",
  // so no broken character reaches the label.
  gunichar first = g_utf8_get_char_validated(t.name.c_str(), static_cast<gssize>(t.name.size()));
  if (t.name.empty() || first == static_cast<gunichar>(-1) || first == static_cast<gunichar>(-2)) {
    t.badge = "C";
  } else {
    // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed buffer supplies it.
    // A name starting with "é" gets the badge "É".
    char buffer[8] = {};
    g_unichar_to_utf8(g_unichar_toupper(first), buffer);
    t.badge = buffer;
  }
  t.secondLine = email.empty() ? "Click to select or change customer" : email;
  // Follows the customer's presence, not the name shown: a stored customer without name or email
  // appears as "Guest Customer" but still offers "Change".
  t.action = customer ? "Change" : "Select";
  return t;
}

std::string getCouponDetails(const Json& coupon, const CurrencyFormat& format) {
  // The argument is the whole answer, with the coupon's own map under "coupon". The key is tested
  // first because indexing a const map with an absent key is undefined.
  if (!coupon.is_object() || !coupon.contains("coupon")) return "";
  const Json& c = coupon["coupon"];
  const std::string kind = textAt(c, "type");
  const std::string price = textAt(c, "price");
  // Read as the figures read it: a price that is no number takes nothing off.
  if (kind == "fixed_cart") return "- " + formatPrice(parseDecimal(price).value_or(0), format);
  if (kind == "percent") return "- " + inStoreWriting(price, format) + "%";
  // Any other coupon type gets no amount text, though couponRowLabel still names its code.
  return "";
}

std::string couponRowLabel(const Json& coupon) {
  std::string code;
  if (coupon.is_object() && coupon.contains("coupon")) code = textAt(coupon["coupon"], "code");
  return "Coupon (" + code + ")";
}

std::string weightLineText(const CartModel& line) {
  // Lines not sold by weight have none or zero here; customProductLine sets 0.0, so custom
  // products show no weight text.
  if (!line.boughtWeight || *line.boughtWeight <= 0) return "";
  // The weight in the store's writing ("0,33 kg" in a "," store), as its prices are.
  return fieldNumberText(*line.boughtWeight, 2, storedCurrencyFormat()) + " " + line.weightUnit.value_or("") +
         " \u00D7 " + formatPriceValue(line.hasSpecialPrice() ? line.special : line.price);
}

// Compared after rounding, so a trace of tax that rounds to zero does not bring up a row showing
// nothing.
bool showTaxRow(double tax) { return roundMoney(tax) != 0; }

CartSummary cartSummary(const std::vector<CartModel>& lines, const Json& coupon, const Json& discount,
                        const CurrencyFormat& format) {
  CartSummary s;
  s.subtotal = getCartTotal(lines);
  s.tax = getCartTax(lines, coupon);
  s.showTax = showTaxRow(s.tax);
  // The discount and coupon go into the total unrounded, and rounding to the currency's decimals
  // happens once, at the end.
  s.grandTotal = roundMoney(getGrandTotal(lines, coupon, discount), currencyDecimals(format));
  // With an empty map the text stays unset, and likewise for the coupon below.
  if (discount.is_object() && !discount.empty()) s.discountText = getDiscountText(discount, format);
  if (coupon.is_object() && !coupon.empty()) {
    s.couponLabel = couponRowLabel(coupon);
    s.couponText = getCouponDetails(coupon, format);
  }
  return s;
}

// Reads the coupon and discount as they are at the moment of the call, so changes to them must be
// written first.
CartSummary cartSummary(const std::vector<CartModel>& lines) {
  GlobalData& data = GlobalData::data();
  return cartSummary(lines, data.couponData(), data.currentDiscount(), storedCurrencyFormat());
}

std::optional<std::string> validateCustomName(const std::string& name) {
  // Characters, not bytes: "Café" has four.
  if (g_utf8_strlen(name.c_str(), static_cast<gssize>(name.size())) < 4)
    return std::string("Product name length must be more 3");
  return std::nullopt;
}

// An empty result means the price is accepted. Text that cannot be read as an amount, zero and
// negative values all give the same message.
std::optional<std::string> validateCustomPrice(const std::string& price) {
  const std::optional<std::string> amount = typedAmountText(price, true);
  const std::optional<double> value = amount ? plainAmount(*amount) : std::nullopt;
  if (!value || *value <= 0) return std::string("Please enter a valid Price");
  return std::nullopt;
}

std::optional<std::string> typedDiscountAmount(const std::string& kind, const std::string& typed) {
  // A fixed discount is read with the same flag as a product price; any other kind is read with
  // the flag off.
  return typedAmountText(typed, kind == "Fixed");
}

std::string generateRandomString(int length, const std::function<std::uint32_t()>& random) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
  std::string out;
  // The subtraction drops the terminating zero, leaving 63 characters at indexes 0 to 62. A draw
  // of 62 gives "-", and 63 wraps round to "a".
  for (int i = 0; i < length; ++i) out += kChars[random() % (sizeof(kChars) - 1)];
  return out;
}

CartModel customProductLine(const std::string& name, const std::string& price, const std::string& sampleImage,
                            const std::function<std::uint32_t()>& random) {
  // Keeps the id within 0 to 9999, the range of the repository's default draw: 123457 becomes
  // 3457. This draw comes before the 20 for the remove key, so a fixed sequence passed as random
  // must supply 21 values in that order.
  const std::int64_t id = random() % 10000;
  // The form has checked the price; a text it would refuse is kept as it came.
  const std::string kept = typedAmountText(price, true).value_or(price);
  CartModel line;
  line.id = id;
  line.productId = id;
  line.name = name;
  line.price = kept;
  line.special = kept;
  // Equal to the price because the quantity is 1.
  line.total = kept;
  line.quantity = 1;
  line.options = JsonValue("false");
  // For id 3457 this is "3457-" followed by 20 random characters, so two lines with the same id
  // still get different keys in practice.
  line.remove = JsonValue(std::to_string(id) + "-" + generateRandomString(20, random));
  line.originalTax = 2.0;
  line.taxLabel = "(excl. tax)";
  line.weight = JsonValue(0);
  line.length = JsonValue(0);
  line.width = JsonValue(0);
  line.boughtWeight = 0.0;
  line.virtual_ = false;
  line.type = "custom";
  line.weightUnit = "0";
  // The address goes into an attribute: quotes and angle brackets are escaped.
  gchar* escaped = g_markup_escape_text(sampleImage.c_str(), static_cast<gssize>(sampleImage.size()));
  line.image = std::string("<img src=\"") + escaped + "\" width=\"150\" height=\"150\">";
  // g_markup_escape_text returns a newly allocated string that the caller must free; line.image
  // holds its own copy by now.
  g_free(escaped);
  return line;
}

CheckoutStop checkoutStop(const std::optional<CustomersData>& customer, const std::vector<CartModel>& lines,
                          const Json& coupon, const Json& discount) {
  // A customer whose id is missing or 0 counts as none, which also covers a default CustomersData.
  if (!customer || customer->id.value_or(0) == 0) return CheckoutStop::noCustomer;
  if (lines.empty()) return CheckoutStop::emptyCart;
  // Tested last, so a missing customer or an empty cart is reported first. This only reports the
  // misfit; the discount itself is taken off through RemoveDiscountEvent.
  if (!discountStillFits(lines, coupon, discount)) return CheckoutStop::discountRemoved;
  return CheckoutStop::none;
}

}  // namespace till
