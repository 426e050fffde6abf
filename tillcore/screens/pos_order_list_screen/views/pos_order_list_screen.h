#pragma once
// PosOrderListScreen: the "Orders" tab. Tab 0 lists the server's orders page by page as the
// cashier scrolls to the end, tab 1 the orders waiting offline; each can be searched, and a
// tap opens the order's details. The page keeps its lists; the app-wide PosOrderListBloc
// brings them.
//
// Rows are built in batches as they come into view, so a long list costs only what shows;
// a search filters the data and builds the first batch of the result. A page is asked for
// only while no other page request of this page runs; a failed page is asked again at the
// next end of the list, and a page that lists orders already shown replaces them in place.

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "app_widgets/page_state.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"

namespace till {

class AppTextField;
class OrderRow;

inline constexpr int kWideLayoutWidth = 720;
inline constexpr std::size_t kRowBatch = 12;

class PosOrderListScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosOrderListScreen(RouteContext& context);
  ~PosOrderListScreen() override;

  // For tests and the benchmark.
  int tabIndex() const { return tab_; }
  std::int64_t pageCounter() const { return pageCounter_; }
  const std::vector<OrdersData>& shownOrders() const { return *shown_; }
  const std::vector<OfflineOrderModel>& offlineOrders() const { return offline_; }
  bool searching() const { return searching_; }
  bool loading() const { return loader_.on(); }
  bool wide() const { return wide_; }
  std::size_t builtRows() const { return rowWidgets_.size(); }
  void selectTab(int index);
  void setSearchText(const std::string& text);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void onState(const PosOrderListStates& state);
  void applyPage(const PosOrderListSuccessState& success);
  void requestNextPage();
  void onSearchChanged(const std::string& text);
  void onTabChanged(int index);
  void redraw();
  void redrawChrome();
  void rebuildRows(std::size_t atLeast = 0);
  void appendBatch();
  void scheduleTopUp();
  void topUp();
  void select(int index);
  Task<> openServerOrder(OrdersData order, int index);
  Task<> openOfflineOrder(OfflineOrderModel order, int index);
  std::size_t currentSize() const { return tab_ == 0 ? shown_->size() : offline_.size(); }

  Navigator& navigator_;
  std::shared_ptr<PosOrderListBloc> bloc_;
  int tab_ = 0;
  bool searching_ = false;
  bool wide_ = false;
  int selected_ = -1;
  std::int64_t pageCounter_ = 0;
  std::optional<std::int64_t> pageInFlight_;
  // The list of tab 0 (every loaded order, or a search result), never changed in place: it may
  // be allLoaded_ itself or a search result.
  SharedOrders shown_ = std::make_shared<const std::vector<OrdersData>>();
  // Every server order received since the last first page; copied before a change while a
  // search or shown_ shares it.
  std::shared_ptr<std::vector<OrdersData>> allLoaded_ = std::make_shared<std::vector<OrdersData>>();
  std::vector<OfflineOrderModel> offline_;
  bool settingText_ = false;

  PageLoader loader_{*this};
  std::vector<Gtk::ToggleButton*> tabs_;
  std::vector<Gtk::Label*> tabTitles_;
  bool updatingTabs_ = false;
  Gtk::Box* searchRow_ = nullptr;
  AppTextField* search_ = nullptr;
  Gtk::Button* clear_ = nullptr;
  Gtk::Widget* countBadge_ = nullptr;
  Gtk::Label* countText_ = nullptr;
  Gtk::Box* headerSlot_ = nullptr;
  Gtk::Widget* header_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* rows_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
  std::vector<OrderRow*> rowWidgets_;
  int rowsTab_ = 0;  // the tab whose rows rowWidgets_ are
  sigc::connection topUp_;
  sigc::connection relayout_;
  Subscription states_;
  Subscription queueChanges_;
};

}  // namespace till
