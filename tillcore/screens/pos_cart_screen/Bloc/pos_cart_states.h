#pragma once
// The cart page's states. Each emitted state is a new value; the page keeps what it needs.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {

struct PosCartScreenInitialState {};
struct PosCartScreenLoadingState {};
struct PosCartScreenSuccessState {
  std::vector<CartModel> lines;  // the regular lines, then the custom lines
  CartSummary summary;           // of those lines, with the sale's coupon and discount
};
struct PosDefaultCustomerSuccessState {
  CustomersData customer;
};
struct PosCartCustomProductSuccessState {
  std::optional<CartModel> line;  // the stored line; none after a failure
  // The stored cart's figures with that line; none when the line was not stored or the
  // cart could not be read back.
  std::optional<CartSummary> summary;
};
struct PosHoldCartSuccessState {
  std::string message;
};
struct PosCartSuccessState {
  std::string message;
};
struct CouponVerifySuccessState {
  JsonValue answer;     // the whole answer of the coupon check
  CartSummary summary;  // the stored cart's figures with the coupon
};
struct PosCartScreenFailedState {
  std::string error;
};

using PosCartScreenStates =
    std::variant<PosCartScreenInitialState, PosCartScreenLoadingState, PosCartScreenSuccessState,
                 PosDefaultCustomerSuccessState, PosCartCustomProductSuccessState, PosHoldCartSuccessState,
                 PosCartSuccessState, CouponVerifySuccessState, PosCartScreenFailedState>;

// The state's class name, for the console ("PosCartScreenSuccessState").
const char* stateName(const PosCartScreenStates& state);

}  // namespace till
