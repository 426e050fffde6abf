#pragma once
// The held carts' events.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/json_value.h"

namespace till {

struct FetchHoldCartEvent {};
struct DeleteHoldCartItemEvent {
  JsonValue holdCartId;  // the held cart's "id", as received
};
struct AddDataToCartEvent {
  std::optional<std::vector<CartModel>> heldLines;
  int position = 0;  // the held cart's place in the list shown
  JsonValue holdCartId;
  // The cashier agreed to replace a cart that has lines.
  bool replaceConfirmed = false;
};
struct SearchHoldOrderEvent {
  std::string searchText;
};
// The connection is there (again): the deletes of held carts restored meanwhile go out.
struct SendPendingHoldCartDeletesEvent {};

using HoldCartEvents = std::variant<FetchHoldCartEvent, DeleteHoldCartItemEvent, AddDataToCartEvent,
                                    SearchHoldOrderEvent, SendPendingHoldCartDeletesEvent>;

}  // namespace till
