#pragma once
// The held carts' states.

#include <variant>
#include <vector>

#include "Models/hold_cart_model/hold_cart_model.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_events.h"

namespace till {

struct HoldCartInitialStates {};
struct HoldCartLoadingState {};
struct HoldCartSuccessState {
  std::vector<HoldCartDataModel> holdCartList;
};
struct HoldCartItemDeleteState {};
struct HoldCartErrorState {};
struct HoldOrderAddedToCartState {
  int position = 0;
  JsonValue holdCartId;          // the page deletes by this id, never by position
  bool discountRemoved = false;  // the discount in force no longer fitted the restored cart
};
// "Add" on a held cart while the cart has lines: the page asks before replacing it.
struct HoldCartReplaceQuestionState {
  AddDataToCartEvent request;
};

using HoldCartStates =
    std::variant<HoldCartInitialStates, HoldCartLoadingState, HoldCartSuccessState, HoldCartItemDeleteState,
                 HoldCartErrorState, HoldOrderAddedToCartState, HoldCartReplaceQuestionState>;

}  // namespace till
