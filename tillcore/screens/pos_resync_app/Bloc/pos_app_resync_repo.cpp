#include "screens/pos_resync_app/Bloc/pos_app_resync_repo.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "AppConstants/notify_topics.h"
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
constexpr StepRow kSteps[] = {
    {ResyncStep::customers, topics::kResyncCustomer},
    {ResyncStep::orderList, topics::kResyncOrders},
    {ResyncStep::catalogue, topics::kResyncProducts},
};

}  // namespace

ResyncLocator appScopeResyncLocator(ProviderScope& appScope) {
  return [&appScope](ResyncStep step) -> ResyncAsk {
    switch (step) {
      case ResyncStep::customers:
        return [bloc = appScope.readShared<PosCustomerBloc>()] { bloc->add(FetchCustomerListEvent{true}); };
      case ResyncStep::orderList:
        return [bloc = appScope.readShared<PosOrderListBloc>()] { bloc->add(FetchOrderListEvent{0, true}); };
      case ResyncStep::catalogue:
        return [bloc = appScope.readShared<HomeScreenBloc>()] { bloc->add(FetchHomePageDataEvent{true}); };
    }
    return {};
  };
}

bool PosAppResyncRepoMain::resyncPosData(const std::string& label) {
  try {
    std::vector<ResyncAsk> asks;
    for (const StepRow& row : kSteps) {
      if (label != topics::kResyncAllPos && label != row.label) continue;
      ResyncAsk ask = locator_(row.step);
      if (!ask) {
        consoleLine("Resync: no controller for " + std::string(row.label));
        return false;
      }
      asks.push_back(std::move(ask));
    }
    for (const ResyncAsk& ask : asks) ask();
    return !asks.empty();
  } catch (const std::exception& e) {
    consoleLine(std::string("Resync: the controllers could not be asked: ") + e.what());
    return false;
  }
}

Task<bool> PosAppResyncRepoMain::emptyCart(bool keepCartWithLines) {
  return emptyCartStep(keepCartWithLines);
}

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
