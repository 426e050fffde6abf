/*
 * Answers the order history's events by emitting states that the listening pages draw. A page
 * fetch emits loading, then the cached first page if there is one, then the server's page or a
 * failure. An offline fetch reads the waiting orders. A search filters either the list its event
 * carries or a fresh read of the waiting orders. Repository failures are settled into values and
 * logged here, so a handler reaches its final state, and a resync its answer, on the failing paths
 * too.
 */
#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"

#include <glib.h>

#include "Database/global_data.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/state/overloaded.h"

namespace till {
namespace {

std::string textOf(const std::exception_ptr& e) { return exceptionMessage(e, "unknown error"); }

}  // namespace

Task<> PosOrderListBloc::mapOrderListScreenEvents(PosOrderListEvents event) {
  co_await std::visit(overloaded{
                          [this](FetchOrderListEvent& e) { return fetch(e); },
                          [this](FetchOfflineOrdersEvent&) { return fetchOffline(); },
                          [this](SearchOrderListEvent& e) { return search(std::move(e)); },
                      },
                      event);
}

Task<> PosOrderListBloc::fetch(FetchOrderListEvent event) {
  // The answer helper does nothing for an ordinary request, whose resync is unset, so each exit
  // below can call it without asking who made the request.
  const std::int64_t page = event.page;
  // A resync waits for one answer on every ending.
  auto answerResync = [&](bool ok) {
    if (event.resync) event.resync->complete(ok);
  };
  emit(PosOrderListLoadingState{});
  OrderList cached;
  bool cachedShown = false;  // the cached first page has orders and was shown
  bool cacheFailed = false;
  if (page == 0) {
    auto [read, failure] = co_await settle(repository_->getOrderCacheData());
    if (read) cached = std::move(*read);
    if (failure) {
      // A damaged copy counts as none: the server's page replaces it.
      consoleLine("Error reading the cached orders: " + textOf(failure));
      cacheFailed = true;
    }
    // An empty cache is not shown: the loading state then stands until the server answers or
    // fails.
    if (!cached.empty()) {
      cachedShown = true;
      emit(PosOrderListSuccessState{std::make_shared<const OrderList>(std::move(cached)), 0});
    }
  }
  // Without a connection the cached page stays the last state. The failure state is emitted only
  // when nothing was shown, since it would otherwise follow a good page.
  if (!GlobalData::checkConnection()) {
    if (!cachedShown) emit(PosOrderListFailureState{page});
    answerResync(false);
    co_return;
  }
  Settled<bool> shown = co_await settle(showLivePage(page, event.resync.has_value(), cachedShown));
  if (shown.failed()) {
    consoleLine("Error fetching live orders: " + textOf(shown.error));
    if (!cachedShown) emit(PosOrderListFailureState{page});
    answerResync(false);
    co_return;
  }
  // A resync hears true only if the resend ended well, the page had orders and the cache was
  // readable. With a damaged cache it hears false, even though the server's page is on show.
  answerResync(*shown.value && !cacheFailed);
}

Task<bool> PosOrderListBloc::showLivePage(std::int64_t page, bool resync, bool cachedShown) {
  bool resent = true;
  // The resend comes first so that the page fetched next can already hold the orders just sent. A
  // false result does not stop the fetch; it only turns the returned value false.
  if (resync) resent = co_await repository_->syncOfflineOrders();
  std::optional<std::vector<OrdersData>> live = co_await repository_->getLiveOrderData(page);
  // No answer and an empty page count the same: neither replaces a cached page already shown.
  bool received = live && !live->empty();
  if (received) {
    emit(PosOrderListSuccessState{std::make_shared<const OrderList>(std::move(*live)), page});
  } else if (!cachedShown) {
    emit(PosOrderListFailureState{page});
  }
  const bool shownAndResent = received && resent;
  co_return shownAndResent;
}

Task<> PosOrderListBloc::fetchOffline() {
  emit(PosOrderListLoadingState{});
  auto [read, failure] = co_await settle(repository_->getOfflineOrderData());
  std::vector<OfflineOrderModel> orders = read ? std::move(*read) : std::vector<OfflineOrderModel>{};
  if (failure) consoleLine("Error reading the offline orders: " + textOf(failure));
  if (orders.empty()) {
    emit(PosOrderListFailureState{std::nullopt});
  } else {
    emit(PosOfflineOrderList{std::make_shared<const std::vector<OfflineOrderModel>>(std::move(orders))});
  }
}

Task<> PosOrderListBloc::search(SearchOrderListEvent event) {
  if (event.tabIndex == 0) {
    // A missing list becomes an empty one, because the selection reads its size through the
    // pointer.
    SharedOrders orders = event.orders ? event.orders : std::make_shared<const OrderList>();
    // An empty text keeps every order: the list itself, not positions of ten thousand orders.
    auto found = event.text.empty()
                     ? std::make_shared<const OrderSelection>(orders)
                     : std::make_shared<const OrderSelection>(orders, serverSearch_.find(orders, event.text));
    PosOrderListSearchResultState result;
    result.orders = std::move(found);
    emit(std::move(result));
    co_return;
  }
  auto [read, failure] = co_await settle(repository_->getOfflineOrderData());
  std::vector<OfflineOrderModel> waiting = read ? std::move(*read) : std::vector<OfflineOrderModel>{};
  if (failure) consoleLine("Error reading the offline orders: " + textOf(failure));
  // With nothing waiting the answer is the offline failure state. Waiting orders without a match
  // give a search result holding an empty list instead.
  if (waiting.empty()) {
    emit(PosOrderListFailureState{std::nullopt});
    co_return;
  }
  emit(PosOrderListSearchResultState{
      std::make_shared<const OrderSelection>(),
      std::make_shared<const std::vector<OfflineOrderModel>>(searchOfflineOrders(waiting, event.text)),
      event.tabIndex});
}

PosOrderListBloc::~PosOrderListBloc() {
  // The idle callback holds a bare pointer to this object, so a source still waiting must go with
  // it.
  if (preparing_ != 0) g_source_remove(preparing_);
}

void PosOrderListBloc::prepareSearch(const SharedOrders& orders) {
  // The reference is weak, so a waiting job keeps no replaced list alive. One source serves
  // several calls: a later call only swaps the list it will find.
  toPrepare_ = orders;
  if (preparing_ != 0) return;
  // After the redraws and anything else waiting: the list is shown first.
  preparing_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        auto* bloc = static_cast<PosOrderListBloc*>(self);
        // The id is cleared first because returning G_SOURCE_REMOVE ends the source, and the
        // destructor must not remove an id that is gone.
        bloc->preparing_ = 0;
        if (SharedOrders orders = bloc->toPrepare_.lock()) bloc->serverSearch_.prepare(orders);
        bloc->toPrepare_.reset();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

Subscription PosOrderListBloc::watchOfflineOrders() {
  return repository_->onOfflineOrdersChanged([this] { add(FetchOfflineOrdersEvent{}); });
}

}  // namespace till
