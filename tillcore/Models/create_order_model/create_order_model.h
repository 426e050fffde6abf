#pragma once
// What the system sends to create an order (`CreateOrderInputModel` with its `CurrencyCode`)
// and an order kept until a resynchronisation sends it (`OfflineOrderModel`).

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"

namespace till {

struct CurrencyCode {
  std::optional<std::string> symbol;  // plain text, markup and character references resolved
  std::optional<std::string> code;

  static CurrencyCode fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const CurrencyCode&) const = default;
};

struct CreateOrderInputModel {
  std::optional<std::string> cardPay;  // the amount paid otherwise, "0.00" when none
  std::optional<std::string> cashPay;  // the amount paid in cash, "0.00" when none
  std::optional<std::string> cart;     // JSON text of the cart lines: JSON inside JSON
  std::optional<CurrencyCode> currencyCode;
  std::optional<std::string> orderNote;
  std::optional<std::string> paymentMode;   // the method's slug, "" for none
  std::optional<std::string> paymentTitle;  // the method's name, "" for none
  std::optional<std::string> sourceType;    // kSourceType
  std::optional<std::int64_t> customerId;
  std::optional<std::string> tendered;    // cash plus other as shortestText ("15.5", "0.0")
  std::optional<std::string> discount;    // JSON text of the sale's discount, "{}" for none
  std::optional<std::string> couponCode;  // as typed, "" for none; absent in older orders
  std::optional<std::int64_t> userId;     // 0 when the stored id is no number

  static constexpr const char* kSourceType = "LINUX";

  static CreateOrderInputModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // 13 keys; 12 without a coupon_code
  bool operator==(const CreateOrderInputModel&) const = default;

  // The stored texts read back for an invoice or a receipt. Each failure goes to `problem`
  // (the caller words its own console line) and leaves out only what failed.
  enum class Problem { cart, cartLine, discount };
  using ProblemReport = std::function<void(Problem, const std::string& error)>;
  // "cart" decoded: the lines of a list (a line the reader refuses is left out, a value that
  // is no object skipped), else none.
  std::vector<CartModel> cartLines(const ProblemReport& problem) const;
  // "discount" decoded when it is a map ({"type", "amount"}), else an empty map.
  nlohmann::ordered_json discountMap(const ProblemReport& problem) const;
};

// A "create-order" of a waiting order that went out without a usable answer: the store may
// hold it. Before the order is sent again the store's orders newer than knownOrderId are
// searched for it.
struct SendAttempt {
  std::int64_t at = 0;            // epoch milliseconds of the attempt
  std::int64_t knownOrderId = 0;  // the highest store order id the till knew then

  static SendAttempt fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const SendAttempt&) const = default;
};

struct OfflineOrderModel {
  std::optional<CreateOrderInputModel> offlineOrders;  // the input to send later
  std::optional<std::string> zephId;                   // "zeph_" + milliseconds since the epoch when stored
  std::optional<CustomersData> customersData;          // the default customer then; null when none
  // Written only when set, after the three above; absent in orders kept before they existed.
  std::optional<SendAttempt> sendAttempt;  // the first attempt that may have reached the store
  std::optional<std::string> saleTotal;    // the total the cashier charged, a decimal text

  static OfflineOrderModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const OfflineOrderModel&) const = default;

  // The local key of an order stored at epochMs.
  static std::string zephIdFor(std::int64_t epochMs);
  // The text after the "zeph_" prefix (the time of the sale); zephId as it is without it.
  std::string zephDigits() const;
};

}  // namespace till
