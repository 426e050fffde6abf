#pragma once
// The selling rules that need no display: the stock mark and cart quantity of a product card,
// the bar-code look-ups, and the option dialog's variation match and prepared product.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/home_model/home_model.h"
#include "Models/json_value.h"
#include "screens/pos_home_screen/Bloc/product_list.h"

namespace till {

// ---- Product cards.

enum class StockStatus { inStock, lowStock, outOfStock };
// From the product's "stock" and the low-stock threshold (pos_low_stock_warn as a number).
StockStatus stockStatus(const std::optional<std::string>& stock, double threshold);

// The quantity of the first cart line with the product's id (absent counts 0); 0 for none.
std::int64_t cartQuantity(const HomeData& product, const std::vector<CartModel>& cartLines);

// A variable product ("type" "variable").
bool isConfigurable(const HomeData& product);

// Why the product cannot become a cart line, or nothing: its price is no price, or its data
// does not make a cart line. A variable product is asked once its variation is chosen.
inline constexpr const char* kNoValidPriceText = "This product has no valid price.";
inline constexpr const char* kIncompleteProductText = "This product cannot be added: its data is incomplete.";
std::optional<std::string> cartLineRefusal(const HomeData& product);

// ---- Bar codes.

enum class CodeMode { searchById, searchBySku };
// "searchById" when the untrimmed code holds "id" in small letters, else "searchBySku".
CodeMode codeModeOf(const std::string& code);

struct CodeMatch {
  std::size_t index = 0;  // in the list searched
  bool byId = false;      // found on the id road (else by its SKU)
};
// The id road over the whole list, each rule before the next: the id text equals the trimmed
// code without a leading "id", the whole code, then the code's last two characters; then the
// SKU road. Nothing for no match.
std::optional<CodeMatch> searchProductById(const std::string& code, const ProductList& products);
// The SKU road: the SKU (small letters, never empty) equals the trimmed code in small
// letters, before one equal to the code without its first 3 characters (codes longer than 3).
std::optional<CodeMatch> searchProductBySku(const std::string& code, const ProductList& products);
std::optional<CodeMatch> searchProductByCode(const std::string& code, CodeMode mode,
                                             const ProductList& products);

// ---- The product option dialog.

struct ProductAttribute {
  std::string key;   // as the variations name it, in small letters
  std::string name;  // the label
  std::vector<std::string> options;
};
// The visible attributes of the product's "variations" map, in map order.
std::vector<ProductAttribute> visibleAttributes(const HomeData& product);

// Attribute key (small letters) to the chosen value, in first-chosen order.
using ChosenAttributes = std::vector<std::pair<std::string, std::string>>;
void chooseAttribute(ChosenAttributes& chosen, const std::string& key, const std::string& value);
// The first variation whose var_attr every chosen value matches, letters compared in small
// letters; none without a "variation" list.
std::optional<JsonValue> checkVariation(const HomeData& product, const ChosenAttributes& chosen);
// The chosen values in order, each followed by ", ".
std::string addVariationName(const ChosenAttributes& chosen);

// The quantity field read as a whole number of at least 1 (blanks around allowed).
std::optional<std::int64_t> optionQuantity(const std::string& text);
// − and + from the typed whole number (the last count when the text is none), never below 1.
std::int64_t steppedQuantity(const std::string& text, std::int64_t count, int by);

// A copy of the product turned into the variation, with the quantity.
HomeData productWithVariation(const HomeData& product, const JsonValue& variation,
                              const ChosenAttributes& chosen, std::int64_t quantity);

}  // namespace till
