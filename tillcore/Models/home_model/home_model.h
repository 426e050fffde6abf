#pragma once
// `HomeData`: one product of the store's catalogue, as "get-products" lists it and as the
// catalogue cache keeps it. A cart line is made from its JSON form.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/json_value.h"

namespace till {

struct HomeData {
  std::optional<bool> success;
  std::optional<std::string> sessionId;
  std::optional<std::int64_t> productId;  // a number, cut toward zero
  std::optional<std::string> sku;
  std::optional<std::string> slug;
  std::optional<std::string> title;
  JsonValue price;  // decimal text or number
  std::optional<std::string> priceHtml;
  JsonValue special;  // the sale price; empty or null when there is none
  std::optional<std::string> stock;
  JsonValue weight;  // above 0 for products sold by weight
  JsonValue length;
  JsonValue width;
  JsonValue height;
  std::optional<std::string> image;  // an address, or HTML with an img tag
  std::optional<std::vector<std::int64_t>> categories;
  std::optional<double> originalTax;
  std::optional<double> tax;
  std::optional<std::string> taxLabel;
  JsonValue variations;             // read as ProductVariations by the cart line
  std::optional<std::string> type;  // "simple", "variable", ...
  std::optional<std::string> weightUnit;
  std::optional<std::string> dimensionUnit;
  std::optional<std::int64_t> quantity;
  JsonValue options;  // the chosen variation's object

  static HomeData fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;                         // all 25 keys
  bool operator==(const HomeData&) const = default;

  // Sold by weight: a weight above 0, a weight unit that is neither empty nor "0", and the
  // type "simple".
  bool isWeighted() const;
  // The special price is a number below the regular price. When either price is not a number
  // (null and the empty text included) it writes the console line
  // "Here is exception at hasSpecialPrice <error>" and answers false.
  bool hasSpecialPrice() const;
  // The price reads as a price (readPrice): a product without one cannot be sold.
  bool hasValidPrice() const;
  // The image address to load, or the empty text.
  std::string extractHtml() const;
};

// The image rule that catalogue products and cart lines share: empty for no image; the
// trimmed text when it starts with http:// or https:// in any letter case; otherwise the src
// of the first img tag in it (quotes optional, letter case ignored); otherwise empty.
std::string extractImageAddress(const std::optional<std::string>& image);

}  // namespace till
