#pragma once
// The cart page's events.

#include <string>
#include <variant>

#include "Models/cart_model/cart_model.h"

namespace till {

struct FetchCartDetailsEvent {};
struct FetchDefaultCustomerEvent {};
struct AddCustomProductEvent {
  CartModel line;  // type "custom"
};
struct HoldCartEvent {
  std::string note;
};
struct VerifyCouponEvent {
  std::string code;
};
struct ClearCartDataEvent {};

using PosCartScreenEvents =
    std::variant<FetchCartDetailsEvent, FetchDefaultCustomerEvent, AddCustomProductEvent, HoldCartEvent,
                 VerifyCouponEvent, ClearCartDataEvent>;

}  // namespace till
