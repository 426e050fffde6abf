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
// The discount dialog's choice: "Fixed" or "Percent" and the amount as typed.
struct ApplyDiscountEvent {
  std::string type;
  std::string amount;
};
// The discount taken off (its row's control, or a discount that no longer fits at checkout).
struct RemoveDiscountEvent {};
struct RemoveCouponEvent {};

using PosCartScreenEvents =
    std::variant<FetchCartDetailsEvent, FetchDefaultCustomerEvent, AddCustomProductEvent, HoldCartEvent,
                 VerifyCouponEvent, ClearCartDataEvent, ApplyDiscountEvent, RemoveDiscountEvent,
                 RemoveCouponEvent>;

}  // namespace till
