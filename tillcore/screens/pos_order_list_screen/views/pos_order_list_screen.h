#pragma once
// PosOrderListScreen: the "Orders" tab. Tab 0 lists the server's orders page by page as the
// cashier scrolls to the end, tab 1 the orders waiting offline; each can be searched, and a
// tap opens the order's details. The page keeps its lists; the app-wide PosOrderListBloc
// brings them.
//
// Rows have one height for a layout, so only the positions in view (and a few rows around
// them) hold a row widget (app_widgets/row_window.h): scrolling and a search give the rows
// that are there other orders, and a new text costs only its own row's layout. A page is
// asked for only while no other page request of this page runs; a failed page is asked again
// at the next end of the list, and a page that lists orders already shown replaces them in
// place.

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "app_widgets/page_state.h"
#include "app_widgets/row_window.h"
#include "helper/extensions.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"

namespace till {

class AppTextField;
class OrderRow;
class PartStyles;

inline constexpr int kOrderListWideWidth = 720;
inline constexpr long kOrderRowsAround = 3;         // rows held above and below the view
inline constexpr std::size_t kOrderSpareRows = 12;  // hidden rows kept for the next positions

class PosOrderListScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosOrderListScreen(RouteContext& context);
  ~PosOrderListScreen() override;

  // For tests and the benchmark.
  int tabIndex() const { return tab_; }
  std::int64_t pageCounter() const { return pageCounter_; }
  const OrderSelection& shownOrders() const { return *shown_; }
  const std::vector<OfflineOrderModel>& offlineOrders() const { return *offline_; }
  bool searching() const { return searching_; }
  bool loading() const { return loader_.on(); }
  bool wide() const { return wide_; }
  std::size_t builtRows() const { return rows_.size(); }
  void selectTab(int index);
  void setSearchText(const std::string& text);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void onState(const PosOrderListStates& state);
  void applyPage(const PosOrderListSuccessState& success);
  SharedSelection shownAfterPage(const SharedOrders& previous, const std::vector<std::uint32_t>& added) const;
  void requestNextPage();
  void onSearchChanged(const std::string& text);
  void onTabChanged(int index);
  void redraw();
  void redrawChrome();
  // The rows again for a new list (refill), or where the view moved.
  void rebuildRows();
  void placeRows(bool refill);
  void sizeList(long long height);
  OrderRow& makeRow();
  void fillRow(OrderRow& row, std::size_t index);
  void tapped(const OrderRow& row);
  void select(int index);
  Task<> openServerOrder(OrdersData order, int index);
  Task<> openOfflineOrder(OfflineOrderModel order, int index);
  std::size_t currentSize() const { return tab_ == 0 ? shown_->size() : offline_->size(); }

  Navigator& navigator_;
  PosOrderListBloc& bloc_;
  int tab_ = 0;
  bool searching_ = false;
  bool wide_ = false;
  int selected_ = -1;
  std::int64_t pageCounter_ = 0;
  std::optional<std::int64_t> pageInFlight_;
  // The list of tab 0 (every loaded order, or a search result), never changed in place.
  SharedSelection shown_ = std::make_shared<const OrderSelection>();
  // Every server order received since the last first page, shared with the controller's
  // state and the search; a later page makes a new list.
  SharedOrders allLoaded_ = std::make_shared<const OrderList>();
  // The waiting orders (or a search's), shared with the controller's state.
  SharedOfflineOrders offline_ = std::make_shared<const std::vector<OfflineOrderModel>>();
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
  Gtk::Layout* list_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
  // The row widgets of the current tab and layout, by position.
  RowWindow<OrderRow> rows_{kOrderSpareRows};
  RowWindow<OrderRow>::Hooks rowHooks_;
  // The styles of the parts the rows of this layout draw; made with the first row.
  std::unique_ptr<PartStyles> rowStyles_;
  int rowsTab_ = 0;  // the tab and layout the rows are made for
  bool rowsWide_ = false;
  CurrencyFormat rowFormat_;  // the price format of the rows being filled
  int rowWidth_ = 0;          // a row's whole width and height; 0 until measured
  int pitch_ = 0;
  sigc::connection relayout_;
  Subscription states_;
  Subscription queueChanges_;
};

}  // namespace till
