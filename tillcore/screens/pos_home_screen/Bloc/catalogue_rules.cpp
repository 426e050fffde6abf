/*
 * Decisions over product data that keep no state between calls. A scanned code passes through
 * codeModeOf and searchProductByCode, which tries ever looser comparisons and gives an index into
 * the list it was handed. For a variable product the path is visibleAttributes, chooseAttribute
 * for each choice, checkVariation to find the matching record, then productWithVariation to fold
 * that record into a product that cartLineRefusal can test. Attribute keys are compared in small
 * letters throughout, so their spelling in the product data may vary.
 */
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"

#include <nlohmann/json.hpp>

#include "Models/json_record.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

std::string textOf(const Json& value) {
  if (value.is_null()) return "";
  return JsonValue(value).textForm();
}

std::optional<CodeMatch> firstMatch(const ProductList& products, bool byId,
                                    const std::function<bool(const ProductSearchView&)>& rule) {
  for (std::size_t i = 0; i < products.size(); ++i)
    if (rule(products.searchText(i))) return CodeMatch{i, byId};
  return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::string_view t = trimWhiteSpace(text);
  if (t.empty()) return std::nullopt;
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  for (std::size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return std::nullopt;
  // At most 15 digits pass, leading zeros included, so the multiplication below stays far inside
  // 64 bits; a longer text counts as no number instead of overflowing.
  if (t.size() - i > 15) return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t j = i; j < t.size(); ++j) v = v * 10 + (t[j] - '0');
  return t[0] == '-' ? -v : v;
}

std::optional<double> numberOf(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return parseDecimal(JsonValue(value).textForm());
}

}  // namespace

// Missing or empty stock reads as in stock, while text that is neither a known word nor a number
// becomes 0 and so out of stock. With a threshold of 5, "3" is low and "5" is in stock, since the
// comparison is strict.
StockStatus stockStatus(const std::optional<std::string>& stock, double threshold) {
  if (!stock || stock->empty()) return StockStatus::inStock;
  std::string lower = toLowerText(*stock);
  if (lower == "instock") return StockStatus::inStock;
  if (lower == "outofstock") return StockStatus::outOfStock;
  double amount = parseDecimal(*stock).value_or(0);
  if (amount == 0) return StockStatus::outOfStock;
  if (amount > 0 && amount < threshold) return StockStatus::lowStock;
  return StockStatus::inStock;
}

std::int64_t cartQuantity(const HomeData& product, const std::vector<CartModel>& cartLines) {
  const std::int64_t id = product.productId.value_or(0);
  for (const CartModel& line : cartLines) {
    if (line.productId.value_or(0) == id) return line.quantity.value_or(0);
  }
  return 0;
}

bool isConfigurable(const HomeData& product) { return product.type == "variable"; }

CodeMode codeModeOf(const std::string& code) {
  return code.find("id") != std::string::npos ? CodeMode::searchById : CodeMode::searchBySku;
}

std::optional<CodeMatch> searchProductById(const std::string& code, const ProductList& products) {
  const std::string c(trimWhiteSpace(code));
  // For "id4217" the tries are "4217", "id4217", "17" and last the SKUs. Each try covers the whole
  // list, so an exact id far down beats a two-character match near the top. A bare "id" is not
  // cut, as nothing would remain to compare.
  if (c.size() > 2 && c.starts_with("id")) {
    const std::string rest = c.substr(2);
    if (auto m = firstMatch(products, true,
                            [&](const ProductSearchView& t) { return !t.id.empty() && t.id == rest; }))
      return m;
  }
  // The test for an empty id matters here: a blank code trims to empty text and would otherwise
  // hit the first product without an id.
  if (auto m =
          firstMatch(products, true, [&](const ProductSearchView& t) { return !t.id.empty() && t.id == c; }))
    return m;
  if (c.size() >= 2) {
    const std::string lastTwo = c.substr(c.size() - 2);
    if (auto m = firstMatch(products, true,
                            [&](const ProductSearchView& t) { return !t.id.empty() && t.id == lastTwo; }))
      return m;
  }
  return searchProductBySku(code, products);
}

std::optional<CodeMatch> searchProductBySku(const std::string& code, const ProductList& products) {
  const std::string c = toLowerText(std::string(trimWhiteSpace(code)));
  if (auto m = firstMatch(products, false,
                          [&](const ProductSearchView& t) { return !t.sku.empty() && t.sku == c; }))
    return m;
  if (c.size() > 3) {
    const std::string rest = c.substr(3);
    return firstMatch(products, false,
                      [&](const ProductSearchView& t) { return !t.sku.empty() && t.sku == rest; });
  }
  return std::nullopt;
}

std::optional<CodeMatch> searchProductByCode(const std::string& code, CodeMode mode,
                                             const ProductList& products) {
  return mode == CodeMode::searchById ? searchProductById(code, products)
                                      : searchProductBySku(code, products);
}

std::vector<ProductAttribute> visibleAttributes(const HomeData& product) {
  std::vector<ProductAttribute> out;
  if (!product.variations.isObject()) return out;
  for (const auto& [name, attribute] : product.variations.json().items()) {
    if (name == "variation" || !attribute.is_object()) continue;
    auto visible = attribute.find("visible");
    if (visible == attribute.end() || !visible->is_boolean() || !visible->get<bool>()) continue;
    ProductAttribute a;
    a.key = toLowerText(textOf(attribute.value("key", Json())));
    a.name = textOf(attribute.value("name", Json()));
    // Kept in a named value because items() refers to its container, and a temporary would be gone
    // before the loop ran. Options may be a list or a map; of a map only the values are kept.
    const Json options = attribute.value("options", Json());
    if (options.is_object() || options.is_array()) {
      for (const auto& [k, v] : options.items()) a.options.push_back(textOf(v));
    }
    out.push_back(std::move(a));
  }
  return out;
}

void chooseAttribute(ChosenAttributes& chosen, const std::string& key, const std::string& value) {
  const std::string k = toLowerText(key);
  // Replacing in place keeps the first-chosen order that addVariationName writes out: size M,
  // colour Red, then size L gives "L, Red, ".
  for (auto& [have, v] : chosen) {
    if (have == k) {
      v = value;
      return;
    }
  }
  chosen.emplace_back(k, value);
}

std::optional<JsonValue> checkVariation(const HomeData& product, const ChosenAttributes& chosen) {
  if (!product.variations.isObject()) return std::nullopt;
  auto list = product.variations.json().find("variation");
  if (list == product.variations.json().end() || !list->is_array()) return std::nullopt;
  auto chosenValue = [&](const std::string& key) -> std::string {
    const std::string k = toLowerText(key);
    for (const auto& [have, v] : chosen)
      if (have == k) return toLowerText(v);
    return "";
  };
  for (const Json& variation : *list) {
    if (!variation.is_object()) continue;
    const Json attrs = variation.value("var_attr", Json::object());
    // A variation counts as a match until one attribute differs, so a missing or empty var_attr
    // fits any choice. An attribute not chosen yet compares as empty text, and chosen keys that
    // var_attr does not name are ignored.
    bool matches = true;
    if (attrs.is_object()) {
      for (const auto& [key, value] : attrs.items()) {
        if (chosenValue(key) != toLowerText(textOf(value))) {
          matches = false;
          break;
        }
      }
    }
    if (matches) return JsonValue(variation);
  }
  return std::nullopt;
}

std::string addVariationName(const ChosenAttributes& chosen) {
  std::string out;
  for (const auto& [key, value] : chosen) out += value + ", ";
  return out;
}

std::optional<std::int64_t> optionQuantity(const std::string& text) {
  std::optional<std::int64_t> q = wholeNumber(text);
  if (!q || *q < 1) return std::nullopt;
  return q;
}

std::int64_t steppedQuantity(const std::string& text, std::int64_t count, int by) {
  // The typed text wins over the count: "5" with +1 gives 6 whatever the count is. "abc" with a
  // count of 3 and −1 gives 2, and "1" with −1 stays at 1.
  std::int64_t from = wholeNumber(text).value_or(count);
  std::int64_t next = from + by;
  return next < 1 ? 1 : next;
}

std::optional<std::string> cartLineRefusal(const HomeData& product) {
  if (!product.hasValidPrice()) return std::string(kNoValidPriceText);
  // A trial run of the conversion addProductToCart makes; the result is thrown away and only an
  // exception matters. Asking beforehand yields a text to show, where addProductToCart only writes
  // to the console.
  try {
    CartModel::fromJson(product.toJson());
  } catch (const std::exception& e) {
    consoleLine(std::string("This product makes no cart line: ") + e.what());
    return std::string(kIncompleteProductText);
  }
  return std::nullopt;
}

HomeData productWithVariation(const HomeData& product, const JsonValue& variation,
                              const ChosenAttributes& chosen, std::int64_t quantity) {
  Json copy = product.toJson();
  const Json& v = variation.json();
  // On a const JSON object, [] with a missing key is undefined behaviour, so contains() has to
  // come first, here and below.
  copy["slug"] = v.contains("var_slug") && !v["var_slug"].is_null() ? Json(textOf(v["var_slug"])) : Json("");
  copy["title"] = (product.title.value_or("")) + " - " + addVariationName(chosen);
  copy["options"] = v;
  copy["quantity"] = quantity;
  copy["price"] = v.value("var_price", Json());
  // A variation without a sale price has none: "0" would read as a special price of zero.
  copy["special"] = v.contains("var_sale") && !v["var_sale"].is_null() ? v["var_sale"] : Json("");
  // Gives null when the variation has no readable number, so the parent product's tax is
  // overwritten and not carried over.
  auto tax = [&](const char* key) -> Json {
    auto n = v.contains(key) ? numberOf(v[key]) : std::nullopt;
    return n ? Json(*n) : Json();
  };
  copy["originalTax"] = tax("originalTax");
  copy["tax"] = tax("tax");
  copy["stock"] = v.contains("stock") && !v["stock"].is_null() ? Json(textOf(v["stock"])) : Json();
  return HomeData::fromJson(copy);
}

}  // namespace till
