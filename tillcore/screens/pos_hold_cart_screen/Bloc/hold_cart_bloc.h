#pragma once
// HoldCartBloc: the held carts' controller, app-wide for the whole run. Events are handled
// as they arrive; the list shown is the one of the latest HoldCartSuccessState.

#include <memory>

#include "platform/state/bloc.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_events.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_repo.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_states.h"

namespace till {

class HoldCartBloc : public Bloc<HoldCartEvents, HoldCartStates> {
 public:
  explicit HoldCartBloc(std::shared_ptr<HoldCartRepo> repository)
      : Bloc(HoldCartInitialStates{}), repository_(std::move(repository)) {}

 protected:
  Task<> handle(HoldCartEvents event) override { return mapHoldCartEvents(std::move(event)); }

 private:
  Task<> mapHoldCartEvents(HoldCartEvents event);
  Task<> fetch();
  Task<> remove(JsonValue holdCartId);
  Task<> restore(AddDataToCartEvent event);
  Task<> search(std::string text);

  std::shared_ptr<HoldCartRepo> repository_;
};

}  // namespace till
