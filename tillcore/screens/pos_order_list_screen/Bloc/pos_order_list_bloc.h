#pragma once
// PosOrderListBloc: the order history for the run. A first-page request shows the cached
// page at once and then the server's; later pages come from the server only. It lists and
// searches the orders waiting offline, and, asked by a resync, sends them before the first
// page and answers it exactly once.
//
// The success and failure states name the request they answer (a server page, or the
// offline list), so the list page can tell its own next page from the dashboard's and the
// resync's first-page requests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "platform/state/bloc.h"
#include "screens/pos_order_list_screen/Bloc/order_search.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_repo.h"

namespace till {

struct FetchOrderListEvent {
  std::int64_t page = 0;  // 0 is the first page
  // Set only when the resynchronisation asks: told whether the page came and the waiting
  // orders went.
  std::optional<Completer<bool>> resync{};
};
struct FetchOfflineOrdersEvent {};

struct SearchOrderListEvent {
  int tabIndex = 0;  // 0 the server's orders, any other the offline ones
  std::string text;
  SharedOrders orders;  // the server orders to filter (tab 0)
};
using PosOrderListEvents = std::variant<FetchOrderListEvent, FetchOfflineOrdersEvent, SearchOrderListEvent>;

struct PosOrderListInitialState {};
struct PosOrderListLoadingState {};
struct PosOrderListSuccessState {
  // Shared with the page that shows them, never changed: a state is copied, its orders not.
  SharedOrders orders = std::make_shared<const OrderList>();  // never null
  std::int64_t page = 0;  // the page these orders are (the cached copy is page 0)
};
struct PosOrderListFailureState {
  std::optional<std::int64_t> page;  // the page that brought nothing; none: the offline list
};
// The waiting orders, shared like the server's: the page shows the state's own list, and the
// state that replaces it drops a reference instead of a thousand orders.
using SharedOfflineOrders = std::shared_ptr<const std::vector<OfflineOrderModel>>;
struct PosOfflineOrderList {
  SharedOfflineOrders orders = std::make_shared<const std::vector<OfflineOrderModel>>();  // never null
};
struct PosOrderListSearchResultState {
  // Neither is ever null.
  SharedSelection orders = std::make_shared<const OrderSelection>();
  SharedOfflineOrders offlineOrders = std::make_shared<const std::vector<OfflineOrderModel>>();
  int tabIndex = 0;
};
using PosOrderListStates =
    std::variant<PosOrderListInitialState, PosOrderListLoadingState, PosOrderListSuccessState,
                 PosOrderListFailureState, PosOfflineOrderList, PosOrderListSearchResultState>;

class PosOrderListBloc : public Bloc<PosOrderListEvents, PosOrderListStates> {
 public:
  explicit PosOrderListBloc(std::unique_ptr<PosOrderListRepo> repository)
      : Bloc(PosOrderListInitialState{}), repository_(std::move(repository)) {}
  ~PosOrderListBloc() override;
  // Until the subscription ends, each stored change of the waiting orders (an offline sale, a
  // resend) fetches them again, as FetchOfflineOrdersEvent does.
  [[nodiscard]] Subscription watchOfflineOrders();
  // The search texts of these orders are written when the loop is next idle, before a
  // keystroke asks for them; a later call takes the place of one not yet done.
  void prepareSearch(const SharedOrders& orders);

 protected:
  Task<> handle(PosOrderListEvents event) override { return mapOrderListScreenEvents(std::move(event)); }

 private:
  Task<> mapOrderListScreenEvents(PosOrderListEvents event);
  Task<> fetch(FetchOrderListEvent event);
  // The server's page, shown; true when it had orders and a resync's resend succeeded.
  Task<bool> showLivePage(std::int64_t page, bool resync, bool cachedShown);
  Task<> fetchOffline();
  Task<> search(SearchOrderListEvent event);

  std::unique_ptr<PosOrderListRepo> repository_;
  ServerOrderSearch serverSearch_;  // the search texts of the list searched last
  std::weak_ptr<const OrderList> toPrepare_;
  unsigned preparing_ = 0;  // the idle source that writes them; 0: none
};

}  // namespace till
