#pragma once
// `CartModel`: one line of the cart (kept only in the record store, also inside held carts and
// the order input's cart text), with the configurable product's `ProductVariations`: its
// attributes (`VariationOption`) and variations (`VariationItem`).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Models/json_value.h"
#include "Models/text_map.h"

namespace till {

// One variation. var_id and var_price are required (null or missing fails the read); var_sale
// is anything; the others read null or missing as their defaults (empty text, 0, no attributes).
struct VariationItem {
  std::string varId;
  std::string varSku;
  std::string varGlobalUniqueId;
  std::string varSlug;
  double weight = 0;
  double length = 0;
  double width = 0;
  double height = 0;
  TextMap varAttr;  // the variation's value of each attribute, by attribute key
  std::string varImg;
  std::string varPrice;
  JsonValue varSale;  // anything, null included
  std::string stock;
  double tax = 0;
  double originalTax = 0;

  static VariationItem fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const VariationItem&) const = default;
};

// One attribute of a product, with its allowed values.
struct VariationOption {
  // "options": a map of texts, a list (of the elements' text forms), or neither.
  using Options = std::variant<std::monostate, TextMap, std::vector<std::string>>;

  std::string key;         // required
  std::string name;        // required
  bool visible = false;    // required
  bool variation = false;  // required: the attribute is used for variations
  Options options;

  static VariationOption fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // "options" last
  bool operator==(const VariationOption&) const = default;
};

struct ProductVariations {
  std::vector<std::pair<std::string, VariationOption>> attributes;  // in the order the keys came
  std::vector<VariationItem> variation;

  // Any value: null, false and "false" give an empty record, as does any value that is not an
  // object. In an object, "variation" holding a list gives the variations, any other entry
  // holding an object an attribute; the rest is passed over. Fails (DecodingError) only when a
  // nested option or variation fails its own reader.
  static ProductVariations fromDynamic(const nlohmann::ordered_json& value);
  static ProductVariations fromDynamic(const JsonValue& value);
  // The attributes in order, then "variation" with the list (in place of an attribute of that
  // name, if there is one).
  nlohmann::ordered_json toJson() const;
  bool operator==(const ProductVariations&) const = default;
};

struct CartModel {
  std::optional<std::int64_t> id;
  std::optional<std::string> sku;
  std::optional<std::string> slug;
  std::optional<std::string> image;
  std::optional<std::int64_t> productId;  // lines merge and go by it
  std::optional<std::string> name;
  JsonValue special;                     // the sale unit price; empty or null when none
  std::optional<std::int64_t> quantity;  // null counts as 1
  JsonValue options;                     // the chosen variation; null or missing reads as "false"
  JsonValue price;                       // the unit price, text or number
  JsonValue remove;
  std::optional<double> originalTax;
  std::optional<double> tax;
  std::optional<std::string> taxLabel;
  std::optional<std::string> taxClass;
  std::optional<std::vector<std::int64_t>> categories;
  std::optional<std::string> total;
  JsonValue uf;
  JsonValue weight;
  JsonValue length;
  JsonValue width;
  JsonValue height;
  std::optional<double> boughtWeight;  // null or missing reads as 0
  std::optional<std::string> ufTotal;
  std::optional<bool> virtual_;
  std::optional<std::string> type;  // "simple", "variable", "custom" (typed in at the counter)
  std::optional<std::string> weightUnit;
  std::optional<std::string> dimensionUnit;
  std::optional<ProductVariations> variations;  // always set by the reader

  // A catalogue product's JSON form is a valid input: the shared keys carry over.
  static CartModel fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;                          // all 29 keys, plain JSON values only
  bool operator==(const CartModel&) const = default;

  // Quantity (1 when null) times the unit price (the special price when hasSpecialPrice, else
  // the price; 0 when it is no price, see readPrice), times boughtWeight when that is above 0.
  double totalItemPrice() const;
  // The special price is below the price. An empty or null special price answers false at
  // once; a special price or price that does not read as a number writes the console line
  // "Here is exception at hasSpecialPrice <error>" and answers false. A special price sent as
  // a JSON number is read by its text form, as the catalogue product does, so the cart
  // charges the price the product card shows.
  bool hasSpecialPrice() const;
  // The unit price charged (the special price when hasSpecialPrice, else the price), or
  // nothing when it is no price.
  std::optional<double> unitPrice() const;
  std::string extractHtml() const;  // the catalogue product's rule
};

}  // namespace till
