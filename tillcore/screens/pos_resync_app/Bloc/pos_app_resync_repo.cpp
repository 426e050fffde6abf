/*
 * Turns a resync label into reload requests to the controllers, and empties the cart before a full
 * run. resyncPosData() picks the matching rows of the step table, has the locator find a
 * controller for each and then asks them in table order, giving back one pending answer per
 * request. The locator only prepares a request; nothing is sent until the returned function is
 * called.
 */
#include "screens/pos_resync_app/Bloc/pos_app_resync_repo.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "AppConstants/app_texts.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"

namespace till {
namespace {

struct StepRow {
  ResyncStep step;
  std::string_view label;
};
// The order here is the order in which controllers are asked and reloads are listed. The label
// serves both to match the start event and to name the reload in an error message.
constexpr StepRow kSteps[] = {
    {ResyncStep::customers, kResyncCustomer},
    {ResyncStep::orderList, kResyncOrders},
    {ResyncStep::catalogue, kResyncProducts},
};

}  // namespace

// The scope is captured by reference, so it must outlive the returned locator.
ResyncLocator appScopeResyncLocator(ProviderScope& appScope) {
  // Each request goes as its controller's event, which carries the completer it answers on.
  return [&appScope](ResyncStep step) -> ResyncAsk {
    switch (step) {
      case ResyncStep::customers:
        return [bloc = appScope.readShared<PosCustomerBloc>()] {
          // The event carries a copy of the completer and the local one ends with this call, so
          // the task gets its answer through the copy that the controller holds.
          Completer<bool> answer;
          bloc->add(FetchCustomerListEvent{answer});
          return answer.task();
        };
      case ResyncStep::orderList:
        return [bloc = appScope.readShared<PosOrderListBloc>()] {
          Completer<bool> answer;
          bloc->add(FetchOrderListEvent{0, answer});
          return answer.task();
        };
      case ResyncStep::catalogue:
        return [bloc = appScope.readShared<HomeScreenBloc>()] {
          Completer<bool> answer;
          bloc->add(FetchHomePageDataEvent{answer});
          return answer.task();
        };
    }
    // Reached only by a value outside the listed steps. Thrown while resyncPosData() looks up its
    // controllers, it is caught there and becomes an empty list.
    throw std::logic_error("Resync: unknown step");
  };
}

// The full label gives three reloads and a single step's label gives one. An unknown label matches
// no row and gives an empty list, just as a failed lookup does, and the bloc reports either as a
// failed resync.
std::vector<ResyncReload> PosAppResyncRepoMain::resyncPosData(const std::string& label) {
  std::vector<std::pair<std::string, ResyncAsk>> asks;
  try {
    // Every controller is found before the first is asked.
    for (const StepRow& row : kSteps) {
      if (label != kResyncAllPos && label != row.label) continue;
      asks.emplace_back(std::string(row.label), locator_(row.step));
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("Resync: the controllers could not be asked: ") + e.what());
    return {};
  }
  std::vector<ResyncReload> reloads;
  for (auto& [name, ask] : asks) reloads.push_back(ResyncReload{std::move(name), ask()});
  return reloads;
}

Task<bool> PosAppResyncRepoMain::emptyCart(bool keepCartWithLines) {
  return emptyCartStep(keepCartWithLines);
}

// Coupon and discount belong to the cart's content, so they are reset only once it was really
// emptied; a cart that is kept keeps them. If the clearing throws, the reset is skipped and the
// exception reaches the awaiting caller.
Task<bool> emptyCartStep(bool keepCartWithLines) {
  // The check for lines and the clearing are one job on the cart's queue.
  bool emptied = co_await emptyStoredCart(keepCartWithLines);
  if (emptied) {
    GlobalData::data().couponData() = nlohmann::ordered_json::object();
    GlobalData::data().currentDiscount() = nlohmann::ordered_json::object();
  }
  co_return emptied;
}

}  // namespace till
