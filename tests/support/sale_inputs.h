#pragma once
// The inputs of a sale as the suites build them: cart lines, payment methods and the order
// input of a cash sale. Tests set on the result whatever else their case needs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/json_value.h"
#include "Models/payment_model/payment_model.h"

namespace till::test {

// A line with only "product_id", "price" and "quantity" set.
inline CartModel cartLine(std::optional<std::int64_t> productId, JsonValue price,
                          std::optional<std::int64_t> quantity) {
  CartModel line;
  line.productId = productId;
  line.price = std::move(price);
  line.quantity = quantity;
  return line;
}

// A catalogue product's line: named, of type "simple".
inline CartModel simpleLine(std::optional<std::int64_t> productId, std::string name, JsonValue price,
                            std::optional<std::int64_t> quantity) {
  CartModel line = cartLine(productId, std::move(price), quantity);
  line.name = std::move(name);
  line.type = "simple";
  return line;
}

// A payment method as the store lists it.
inline PaymentData paymentMethod(std::string id, std::string slug, std::string name) {
  PaymentData method;
  method.id = std::move(id);
  method.paymentSlug = std::move(slug);
  method.paymentName = std::move(name);
  return method;
}

// The cart text of one bag of beans at 12.50.
inline constexpr const char* kBeansCartText =
    R"([{"product_id":101,"name":"Beans","price":"12.50","quantity":1}])";

// A cash sale of that bag by user 1, paid exactly, with no discount and no customer.
inline CreateOrderInputModel cashSale(std::string note) {
  CreateOrderInputModel in;
  in.cardPay = "0.00";
  in.cashPay = "12.50";
  in.cart = kBeansCartText;
  in.currencyCode = CurrencyCode{"$", "USD"};
  in.orderNote = std::move(note);
  in.paymentMode = "cash";
  in.paymentTitle = "Cash Payment";
  in.sourceType = CreateOrderInputModel::kSourceType;
  in.tendered = "12.5";
  in.discount = "{}";
  in.userId = 1;
  return in;
}

}  // namespace till::test
