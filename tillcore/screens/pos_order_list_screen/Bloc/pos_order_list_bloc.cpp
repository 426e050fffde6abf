#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"

#include "AppConstants/notify_topics.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/exception_message.h"

namespace till {
namespace {

std::string textOf(const std::exception_ptr& e) { return exceptionMessage(e, "unknown error"); }

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string orderNumberText(const OrdersData& order) {
  return order.orderNumber.isNull() ? std::string() : order.orderNumber.textForm();
}

}  // namespace

std::vector<OrdersData> searchServerOrders(const std::vector<OrdersData>& orders, const std::string& text) {
  std::vector<OrdersData> out;
  for (const OrdersData& order : orders) {
    std::string id = order.id ? std::to_string(*order.id) : std::string();
    if (holds(id, text) || holds(orderNumberText(order), text)) out.push_back(order);
  }
  return out;
}

std::vector<OfflineOrderModel> searchOfflineOrders(const std::vector<OfflineOrderModel>& orders,
                                                   const std::string& text) {
  std::string query = toLowerText(text);
  std::vector<OfflineOrderModel> out;
  for (const OfflineOrderModel& order : orders) {
    const auto& c = order.customersData;
    bool found = holds(toLowerText(order.zephId.value_or("")), query);
    if (!found && c) {
      for (const auto* field : {&c->firstName, &c->lastName, &c->username}) {
        if (holds(toLowerText(field->value_or("")), query)) found = true;
      }
    }
    if (found) out.push_back(order);
  }
  return out;
}

Task<> PosOrderListBloc::mapOrderListScreenEvents(PosOrderListEvents event) {
  if (auto* fetchEvent = std::get_if<FetchOrderListEvent>(&event)) {
    co_await fetch(*fetchEvent);
  } else if (std::holds_alternative<FetchOfflineOrdersEvent>(event)) {
    co_await fetchOffline();
  } else if (auto* searchEvent = std::get_if<SearchOrderListEvent>(&event)) {
    co_await search(std::move(*searchEvent));
  }
}

Task<> PosOrderListBloc::fetch(FetchOrderListEvent event) {
  const std::int64_t page = event.page;
  bool answered = false;
  // A resync waits for one answer on every ending.
  auto answerResync = [&](bool ok) {
    if (!event.resync || answered) return;
    answered = true;
    NotifyCenter::instance().post(topics::kResyncOrders, ok);
  };
  emit(PosOrderListLoadingState{});
  std::vector<OrdersData> cached;
  bool cachedShown = false;  // the cached first page has orders and was shown
  bool cacheFailed = false;
  if (page == 0) {
    std::exception_ptr failure;
    try {
      cached = co_await repository_->getOrderCacheData();
    } catch (const TaskCancelled&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A damaged copy counts as none: the server's page replaces it.
      consoleLine("Error reading the cached orders: " + textOf(failure));
      cacheFailed = true;
    }
    if (!cached.empty()) {
      cachedShown = true;
      emit(PosOrderListSuccessState{std::move(cached), 0});
    }
  }
  if (!GlobalData::checkConnection()) {
    if (!cachedShown) emit(PosOrderListFailureState{page});
    answerResync(false);
    co_return;
  }
  std::exception_ptr failure;
  try {
    bool resent = true;
    if (event.resync) resent = co_await repository_->syncOfflineOrders();
    std::optional<std::vector<OrdersData>> live = co_await repository_->getLiveOrderData(page);
    bool received = live && !live->empty();
    if (received) {
      emit(PosOrderListSuccessState{std::move(*live), page});
    } else if (!cachedShown) {
      emit(PosOrderListFailureState{page});
    }
    answerResync(received && resent && !cacheFailed);
  } catch (const TaskCancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    consoleLine("Error fetching live orders: " + textOf(failure));
    if (!cachedShown) emit(PosOrderListFailureState{page});
    answerResync(false);
  }
}

Task<> PosOrderListBloc::fetchOffline() {
  emit(PosOrderListLoadingState{});
  std::vector<OfflineOrderModel> orders;
  std::exception_ptr failure;
  try {
    orders = co_await repository_->getOfflineOrderData();
  } catch (const TaskCancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) consoleLine("Error reading the offline orders: " + textOf(failure));
  if (orders.empty()) {
    emit(PosOrderListFailureState{std::nullopt});
  } else {
    emit(PosOfflineOrderList{std::move(orders)});
  }
}

Task<> PosOrderListBloc::search(SearchOrderListEvent event) {
  if (event.tabIndex == 0) {
    SharedOrders found = event.orders ? event.orders : std::make_shared<const std::vector<OrdersData>>();
    // An empty text keeps every order: the list itself, not a copy of ten thousand orders.
    if (!event.text.empty())
      found = std::make_shared<const std::vector<OrdersData>>(searchServerOrders(*found, event.text));
    emit(PosOrderListSearchResultState{std::move(found), {}, 0});
    co_return;
  }
  std::vector<OfflineOrderModel> waiting;
  std::exception_ptr failure;
  try {
    waiting = co_await repository_->getOfflineOrderData();
  } catch (const TaskCancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) consoleLine("Error reading the offline orders: " + textOf(failure));
  if (waiting.empty()) {
    emit(PosOrderListFailureState{std::nullopt});
    co_return;
  }
  emit(PosOrderListSearchResultState{std::make_shared<const std::vector<OrdersData>>(),
                                     searchOfflineOrders(waiting, event.text), event.tabIndex});
}

}  // namespace till
