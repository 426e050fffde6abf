#pragma once
// Held carts: the "sync-hold-cart" answer of the action "get" (`HoldCartModel`), one held cart
// as the server keeps it (`HoldCartDataModel`, the list cached per user), its body
// (`HoldCart`) and header (`HoldData`), and the action a held cart's card asks for
// (`ApiActionType`).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"

namespace till {

// The header of a held cart. The cart's hold action builds it: id and cart_id both hold the
// default customer's id.
struct HoldData {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> cartId;
  std::optional<std::string> date;  // "MMM d yyyy"
  std::optional<std::string> time;  // "HH:mm:ss"
  std::optional<std::string> note;
  std::optional<std::vector<CustomersData>> customer;

  static HoldData fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const HoldData&) const = default;
};

struct HoldCart {
  std::optional<std::vector<CartModel>> cartData;
  std::optional<HoldData> holdData;

  static HoldCart fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const HoldCart&) const = default;
};

// The ids come back exactly as they were sent: the text "15" stays a text, 15 a number.
struct HoldCartDataModel {
  JsonValue id;
  JsonValue outletId;
  JsonValue cashierId;
  std::optional<HoldCart> cartData;
  JsonValue createdAt;

  static HoldCartDataModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const HoldCartDataModel&) const = default;
};

struct HoldCartModel {
  std::optional<bool> success;
  std::optional<std::vector<HoldCartDataModel>> data;  // null when the key is missing

  static HoldCartModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const HoldCartModel&) const = default;
};

// What a held cart's card asks of its screen; the card produces only delete_ and add.
// (delete is a C++ keyword: the enumerator carries a trailing underscore, its text form
// does not.)
enum class ApiActionType { update, delete_, edit, add };

// "ApiActionType." followed by the value's name: "ApiActionType.delete", "ApiActionType.add".
std::string toText(ApiActionType action);

}  // namespace till
