#pragma once
// Amounts as the cashier sees them, in the store's currency format, small display helpers,
// and the cart engine: the changes of the stored cart and the cart's figures.
//
// - Price helpers (extensions_price.cpp): pure functions of their input and the stored
//   currency configuration, which is read afresh at every call (the overloads without a
//   CurrencyFormat).
// - Cart lines (extensions_cart_lines.cpp): the cart has no object in memory; it lives in the
//   record store as two lists of CartModel, the regular lines under "/cart_box_name" and the
//   custom lines under "custom_products_key". Every change reads both lists and writes them
//   back whole, one change after the other through cartQueue().
// - Cart figures (extensions_cart_figures.cpp): subtotal, coupon, tax, discount and grand
//   total of the lines given, and the check of a manual discount. They read no process-wide
//   state: the live cart passes GlobalData's coupon and discount maps, a stored order passes
//   empty ones.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppConstants/app_colors.h"
#include "Models/cart_model/cart_model.h"
#include "Models/json_value.h"
#include "platform/async/serial_queue.h"
#include "platform/async/task.h"

namespace till {

struct HomeData;
struct CurrencyDetails;

// The fields of the store's currency configuration used for display: each the stored text,
// or nothing when absent.
struct CurrencyFormat {
  std::optional<std::string> symbol;       // currency_format_symbol, possibly HTML ("&#8377;")
  std::optional<std::string> pattern;      // currency_format: "%s" symbol, "%v" amount ("%s%v")
  std::optional<std::string> numDecimals;  // currency_format_num_decimals (2)
  std::optional<std::string> thousandSep;  // currency_format_thousand_sep (",")
  std::optional<std::string> decimalSep;   // currency_format_decimal_sep (".")
};

// The display fields of a currency configuration as stored.
CurrencyFormat currencyFormatOf(const CurrencyDetails& details);

// The settings store's currency configuration (AppStoragePref::getCurrencyData): its default
// when nothing is stored, and also when the stored one cannot be read.
CurrencyFormat storedCurrencyFormat();
// Replaces where the stored configuration is read from (tests); empty restores the store.
void setCurrencyFormatSource(std::function<CurrencyFormat()> source);

// The number of decimals of a configuration: 2 when absent, not an integer, or outside 0..20.
int currencyDecimals(const CurrencyFormat& format);

// An amount in the store's format: 1234.5 gives "₹1,234.50" with the defaults.
std::string formatPrice(double value, const CurrencyFormat& format);
std::string formatPrice(double value);
// A price text, plain or HTML: its text content stripped to digits, "." and "-" (0 when that
// is no number).
std::string formatPrice(std::string_view text, const CurrencyFormat& format);
std::string formatPrice(std::string_view text);
inline std::string formatPrice(const char* text) { return formatPrice(std::string_view(text)); }
inline std::string formatPrice(const std::string& text) { return formatPrice(std::string_view(text)); }

// A catalogue or cart price (a product's price, a line's unit price) in the store's format:
// "N/A" when it is no price (readPrice).
std::string formatPriceValue(const JsonValue& price, const CurrencyFormat& format);
std::string formatPriceValue(const JsonValue& price);

// The amount alone in the store's format, without the symbol: grouped, the currency's
// decimals and the store's decimal separator ("1.369,36" in a "," store).
std::string formatAmount(double value, const CurrencyFormat& format);
// A quantity (a weight) in the store's writing: shortestText with the store's decimal
// separator, no grouping ("0,333"; 20 gives "20,0").
std::string formatQuantity(double value, const CurrencyFormat& format);
std::string formatQuantity(double value);

// The decimal marks a cashier may type: the store's decimal separator when it is one
// character other than a digit, and "." (the numeric keypad's) in every store.
std::string typedDecimalMarks(const CurrencyFormat& format);
std::string typedDecimalMarks();
// A number as a field shows it: fixed decimals with the store's decimal separator, no
// grouping ("30,00").
std::string fieldNumberText(double value, int decimals, const CurrencyFormat& format);

// The first number in an HTML text's content ("" when none). An amount grouped with commas
// is taken whole, without the commas: "₹1,234.50" gives "1234.50". A minus ("-" or U+2212)
// right before it or before its currency symbol is kept unless it ends a word:
// "-₹1,234.50" and "₹-1,234.50" give "-1234.50", "abc-5" gives "5".
std::string extractPriceFromHtml(std::string_view html);

// The text content of an HTML text's body ("" when there is none).
std::string extractPlainText(std::string_view html);

// The stored currency symbol as plain text ("" when absent).
std::string appCurrency();

// A decimal text with every "," removed first. Throws std::invalid_argument when the rest is
// no decimal number.
double toDouble(std::string_view text);

// Total − (Pay By Cash + Pay By Other) rounded to the currency's decimals; a value that is absent or no
// decimal number counts as 0. Negative when more was tendered than due.
double remainingAmount(const std::map<std::string, std::string>& paymentDetails);

// "14:05:09" gives "2:05:09 PM". Throws std::invalid_argument for a text that is not a
// 24-hour time "HH:mm:ss".
std::string formatTime(std::string_view time);

// The colour of an order status (compared in lower case).
Color getStatusColor(std::string_view status);

// The text in small letters, by Unicode (searches compare in small letters).
std::string toLowerText(std::string_view text);

// One part of a line of address parts: its text and the separator put before it.
struct LinePart {
  std::string_view separator;
  std::string_view text;
};
// The parts that are not empty (nor only blanks), each after its separator when a part came
// before it: {{"", "Ana"}, {" ", ""}, {", ", "Town"}} gives "Ana, Town"; "" when all are empty.
std::string joinPresentParts(std::initializer_list<LinePart> parts);

// ---- Cart figures. Money is double; nothing here is rounded but by roundMoney.

// An amount rounded to the currency's decimals (the stored configuration's, or the given
// number), half away from zero on the exact binary value: 0.125 gives 0.13. The grand total
// goes through this wherever it leaves the engine as text or is compared.
double roundMoney(double value);
double roundMoney(double value, int decimals);
// The rounded amount as a plain decimal text with the currency's decimals ("12.50").
std::string moneyText(double value);

// An amount as the sale keeps it (a discount's, a custom price): digits with at most one
// point ("12", "12.5", ".5", "12."), no sign, exponent, blanks or separators. The value, or
// nothing.
std::optional<double> plainAmount(std::string_view text);
// An amount the cashier typed (a discount, a custom price) in the form the sale keeps it:
// trimmed, in the store's writing (a decimal mark of typedDecimalMarks, no grouping) and with
// the mark written as "." ("5,50" gives "5.50" in a "," store). Nothing when it is no such
// amount, or when `atMostCurrencyDecimals` and it has more decimals than the currency
// ("5,5" in a store without decimals).
std::optional<std::string> typedAmountText(std::string_view text, bool atMostCurrencyDecimals);

// S: the sum of the lines' totals (CartModel::totalItemPrice); 0 for no lines.
double getCartTotal(const std::vector<CartModel>& lines);
// C: the amount a coupon answer takes off the subtotal S: "fixed_cart" its price, "percent"
// S × price ÷ 100; 0 for an empty map, a missing "coupon" map or any other kind. A price that
// is no decimal number counts as 0.
double getCouponAmount(const nlohmann::ordered_json& coupon, double subtotal);
// T: each line's tax (tax × quantity, × boughtWeight when weighed), lowered by the coupon's
// share of the subtotal, min(1, C ÷ S), so the tax is never below 0. 0 for no lines.
double getCartTax(const std::vector<CartModel>& lines, const nlohmann::ordered_json& coupon);
// D: a manual discount {"type": "Fixed"|"Percent", "amount": text} on the base b + T
// (b = max(0, S − C)): Fixed the amount, Percent (b + T) × amount ÷ 100; 0 for an empty map,
// another kind or an amount that is no decimal number.
double getDiscountAmount(const nlohmann::ordered_json& discount, double base);
// G = max(0, b + T − D); 0 for no lines. Prints "GlobalData.data.currentDiscount ==> " and
// the discount map for a non-empty list.
double getGrandTotal(const std::vector<CartModel>& lines, const nlohmann::ordered_json& coupon,
                     const nlohmann::ordered_json& discount);
// A manual discount may be applied to a total: the amount is plain (plainAmount), finite and
// above 0, and something is left after it (total − v > 0 compared rounded, v = the amount for
// "Fixed", amount ÷ 100 × total for "Percent", 0 for another kind).
bool isValidDiscount(std::string_view type, std::string_view amount, double total);
// The discount in force still fits the lines: true when there is none, else isValidDiscount
// against the grand total without it.
bool discountStillFits(const std::vector<CartModel>& lines, const nlohmann::ordered_json& coupon,
                       const nlohmann::ordered_json& discount);

// ---- Cart lines: the stored cart.

// The one queue of every read-modify-write of the two cart keys (merge, removal, custom add,
// clear, restore, emptying at checkout and resynchronisation). A read that must see the
// changes started before it goes through the queue too (readCartLines).
SerialQueue& cartQueue();

// What a removal reads of a cart line or a catalogue product.
struct CartItemRef {
  std::optional<std::string> type;
  std::optional<std::int64_t> productId;
  JsonValue options;
};
CartItemRef cartItemRef(const CartModel& line);
CartItemRef cartItemRef(const HomeData& product);

// Merges a line into the stored cart. The line is completed in place at once (id, remove,
// uf, total, uf_total from product_id and the price's text form; virtual false; tax_class "";
// boughtWeight 0; a variable line takes its variation's options and originalTax); then the
// merge is queued. A repeated add SETS the stored quantity (and boughtWeight when above 0).
// Custom lines merge by product_id among the custom lines only; regular lines by product_id,
// variable ones by their options' var_id. True once the changed list is stored; false after
// any failure (console "Exception while adding data to cart <error>"): a quantity below 1, a
// variable line whose options are not a map, a price that is no price (readPrice), a read or a
// write.
Task<bool> addDataToCart(CartModel& line);

// Drops the matching lines: a variable item every regular variable line with its var_id, a
// custom item every custom line with its product_id, any other item every regular line with
// its product_id. Posts "notifyCartCleared", then writes both lists (also when nothing
// matched). False after any failure.
Task<bool> removeItemFromCart(CartItemRef item);

// The line's variation: the one whose var_id is the options' var_id, else the first whose
// var_attr holds every chosen attribute (keys and values compared ignoring letter case; an
// empty choice matches the first). None without variations, or when options (or its
// var_attr) is not a map.
std::optional<VariationItem> getMatchingVariation(const CartModel& line);

// The regular lines followed by the custom lines, read after every change queued before.
Task<std::vector<CartModel>> readCartLines();
// Both cart keys set to null, queued like every change.
Task<void> clearStoredCart();
// The empty-cart step of checkout and resynchronisation: both keys set to null in one queued
// job. With keepCartWithLines, a cart that has lines, or cannot be read (console line), is
// left as it is, checked in the same job. True when the cart was emptied.
Task<bool> emptyStoredCart(bool keepCartWithLines);
// Both keys replaced: the lines of type "custom" under "custom_products_key", the others
// under "/cart_box_name" (a restored held cart), queued like every change.
Task<void> replaceStoredCart(const std::vector<CartModel>& lines);
// The custom line appended to the stored custom lines as it is (no merge), queued; the line
// as stored. With drawId, an id that a line of either list already has is drawn again (id,
// product_id and the id in front of remove's first "-") until no line has it.
Task<CartModel> appendCustomLine(CartModel line, std::function<std::int64_t()> drawId = {});

}  // namespace till
