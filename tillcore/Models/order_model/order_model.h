#pragma once
// `OrdersData`: one order as the point-of-sale service describes it ("get-orders",
// "create-order", the cached first page), with its product lines (`Products`), tax lines
// (`TaxLines`), addresses (`Billing`, `Shipping`: the order's own, apart from the
// create-customer answer's records of the same names) and outlet (`OutletData`).
//
// An order and a product line have two readings: the strict one takes only the declared
// kinds; the tolerant one takes any scalar for a text field (in its text form) and the
// shipping address as an object or as a plain text.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/json_value.h"

namespace till {

struct TaxLines {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> rateId;
  std::optional<std::string> code;
  std::optional<std::string> title;
  std::optional<std::string> total;
  std::optional<bool> compound;

  static TaxLines fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const TaxLines&) const = default;
};

struct Billing {
  std::optional<std::string> phone, fname, lname, address1, address2, city, postcode, state, country;

  static Billing fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const Billing&) const = default;
};

struct Shipping {
  std::optional<std::string> fname, lname, address1, address2, city, postcode, state, country;

  static Shipping fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const Shipping&) const = default;
};

struct OutletData {
  std::optional<std::string> outletName;
  std::optional<std::string> outletAddress;
  std::optional<std::string> outletCity;
  std::optional<std::string> outletState;
  std::optional<std::string> outletCountry;
  std::optional<std::string> outletPostcode;

  static OutletData fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const OutletData&) const = default;
};

struct Products {
  JsonValue productId;                     // as received
  std::optional<std::string> productName;  // text only, in both readings
  std::optional<std::int64_t> qty;
  std::optional<std::int64_t> variableId;
  std::optional<std::string> productUnitPrice;
  std::optional<std::string> productTotalPrice;
  std::optional<std::string> totalPrice;
  JsonValue productMetaData;  // as received

  // The tolerant reading; when it fails, the strict one (whose record or error it gives).
  static Products fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const Products&) const = default;
};

struct OrdersData {
  std::optional<std::int64_t> orderId;  // a number, cut; a text fails
  std::optional<std::int64_t> id;       // a number, cut; a text fails
  std::optional<std::string> currency;  // may hold HTML character references
  std::optional<std::vector<Products>> products;
  // "tax_lines": null stays null; any other value that is not a list gives an empty list;
  // elements that are not objects are passed over.
  std::optional<std::vector<TaxLines>> taxLines;
  std::optional<Billing> billing;
  std::optional<Shipping> shipping;
  std::optional<std::string> shippingRaw;  // the shipping address when it came as a text
  std::optional<std::vector<std::string>> orderNotes;
  JsonValue tendered;
  std::optional<std::string> balance;
  std::optional<std::string> email;
  std::optional<std::string> orderDate;
  std::optional<std::string> paymentMode;
  std::optional<std::string> paymentTitle;
  JsonValue cashPay;
  JsonValue cardPay;
  std::optional<std::string> cashPayHtml;
  std::optional<std::string> cardPayHtml;
  std::optional<std::string> orderHtml;
  std::optional<std::string> cartSubtotal;
  std::optional<std::string> discount;
  std::optional<std::string> orderType;
  std::optional<std::string> orderTotal;
  std::optional<std::int64_t> totalRefund;
  std::optional<std::string> orderStatus;
  std::optional<std::string> orderFrom;
  JsonValue orderNumber;
  std::optional<std::string> posOrderNote;
  std::optional<OutletData> outletData;
  std::optional<std::string> orderFormattedTotal;

  // For server answers: the tolerant reading, and when it fails the strict one.
  static OrdersData fromJson(const nlohmann::ordered_json& json);  // DecodingError
  // For the cached list: the tolerant reading alone. A shipping address kept as
  // "shippingRaw" by the writer is read back from there.
  static OrdersData fromMixedJson(const nlohmann::ordered_json& json);
  // The strict reading alone: the declared kinds, "shipping" and "shippingRaw" each from its
  // own key.
  static OrdersData fromStrictJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // all 31 keys
  bool operator==(const OrdersData&) const = default;
};

// ---- The answer of "create-order", shared by the sale and the resend of offline orders.

// The id of the order the server created: the answer is an object whose "id" (else
// "order_id") is a whole number in 1..2^63-1, as a number or a text of digits. Decided on the
// raw answer, so an id the order reader would refuse ("id":"17") still counts.
std::optional<std::int64_t> createdOrderId(const nlohmann::ordered_json& answer);
bool isCreatedOrderAnswer(const nlohmann::ordered_json& answer);

// The order of an answer that isCreatedOrderAnswer: read tolerantly, digit-text ids taken as
// their numbers and the lists read as the order reader reads them. When the reader still
// refuses it, an order holding only the two ids (and a console line): the order exists on
// the server either way.
OrdersData readCreatedOrder(const nlohmann::ordered_json& answer);

}  // namespace till
