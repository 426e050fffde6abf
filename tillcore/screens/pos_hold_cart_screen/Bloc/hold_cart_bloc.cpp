#include "screens/pos_hold_cart_screen/Bloc/hold_cart_bloc.h"

#include <nlohmann/json.hpp>

#include "Database/global_data.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/state/overloaded.h"

namespace till {

Task<> HoldCartBloc::mapHoldCartEvents(HoldCartEvents event) {
  co_await std::visit(
      overloaded{
          [this](FetchHoldCartEvent&) { return fetch(); },
          [this](DeleteHoldCartItemEvent& e) { return remove(std::move(e.holdCartId)); },
          [this](AddDataToCartEvent& e) { return restore(std::move(e)); },
          [this](SearchHoldOrderEvent& e) { return search(std::move(e.searchText)); },
          // No state: the held carts waiting for their delete are hidden already.
          [this](SendPendingHoldCartDeletesEvent&) { return repository_->sendPendingDeletes(); },
      },
      event);
}

Task<> HoldCartBloc::fetch() {
  std::vector<HoldCartDataModel> stored;
  try {
    stored = co_await repository_->getHoldCartCache();
  } catch (const std::exception&) {
    // An unreadable copy counts as none (the repository printed why); the server still answers.
  }
  if (!stored.empty()) emit(HoldCartSuccessState{stored});
  if (!GlobalData::checkConnection()) {
    if (stored.empty()) emit(HoldCartInitialStates{});
    co_return;
  }
  emit(HoldCartLoadingState{});
  try {
    std::vector<HoldCartDataModel> live = co_await repository_->getHoldCartData();
    emit(HoldCartSuccessState{std::move(live)});
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching live hold cart: ") + e.what());
    if (!stored.empty()) {
      emit(HoldCartSuccessState{std::move(stored)});
    } else {
      emit(HoldCartInitialStates{});
    }
  }
}

Task<> HoldCartBloc::remove(JsonValue holdCartId) {
  JsonValue answer;
  try {
    answer = co_await repository_->deleteHoldCartData(std::move(holdCartId));
  } catch (const std::exception& e) {
    // Unreachable server (offline too): the page keeps its list.
    consoleLine(std::string("Error deleting hold cart ") + e.what());
    co_return;
  }
  if (!answer.isObject()) co_return;
  auto success = answer.json().find("success");
  if (success == answer.json().end() || success->is_null()) {
    emit(HoldCartErrorState{});
  } else if (success->is_boolean()) {
    if (success->get<bool>()) {
      emit(HoldCartItemDeleteState{});
    } else {
      emit(HoldCartErrorState{});
    }
  }
}

Task<> HoldCartBloc::restore(AddDataToCartEvent event) {
  bool hasLines = false;
  if (!event.replaceConfirmed) hasLines = co_await repository_->cartHasLines();
  if (hasLines) {
    emit(HoldCartReplaceQuestionState{std::move(event)});
    co_return;
  }
  co_await repository_->addOrderToCart(event.heldLines, event.holdCartId);
  // The discount in force may not fit the restored cart: it goes, and the page says so.
  GlobalData& data = GlobalData::data();
  bool removed = false;
  if (!discountStillFits(event.heldLines.value_or(std::vector<CartModel>{}), data.couponData(),
                         data.currentDiscount())) {
    data.currentDiscount() = nlohmann::ordered_json::object();
    removed = true;
  }
  emit(HoldOrderAddedToCartState{event.position, std::move(event.holdCartId), removed});
}

Task<> HoldCartBloc::search(std::string text) {
  std::vector<HoldCartDataModel> found = co_await repository_->getFilteredOrders(toLowerText(text));
  // No match leaves the list shown as it was.
  if (!found.empty()) emit(HoldCartSuccessState{std::move(found)});
}

}  // namespace till
