#pragma once
// PosOrderListScreen: the "Orders" tab. Tab 0 lists the server's orders page by page as the
// cashier scrolls to the end, tab 1 the orders waiting offline; each can be searched, and a
// tap opens the order's details. The page keeps its lists; the app-wide PosOrderListBloc
// brings them.
//
// Rows are built in batches as they come into view, so a long list costs only what shows;
// a search filters the data (positions, no copies) and shows the result in the rows already
// built, binding only those that fill the view before its frame and the rest after it. A page is asked for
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

inline constexpr int kOrderListWideWidth = 720;
inline constexpr std::size_t kRowBatch = 12;
inline constexpr std::size_t kRowPool = 4 * kRowBatch;  // hidden rows kept past those shown

class PosOrderListScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosOrderListScreen(RouteContext& context);
  ~PosOrderListScreen() override;

  // For tests and the benchmark.
  int tabIndex() const { return tab_; }
  std::int64_t pageCounter() const { return pageCounter_; }
  const OrderSelection& shownOrders() const { return *shown_; }
  const std::vector<OfflineOrderModel>& offlineOrders() const { return offline_; }
  bool searching() const { return searching_; }
  bool loading() const { return loader_.on(); }
  bool wide() const { return wide_; }
  std::size_t builtRows() const { return boundRows_; }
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
  void rebuildRows(std::size_t atLeast = 0);
  std::size_t rowsForView() const;
  void bindRows(std::size_t count);
  void appendBatch();
  void holdTopUpUntilDrawn();
  void releaseTopUp();
  void scheduleTopUp();
  void topUp();
  void select(int index);
  Task<> openServerOrder(OrdersData order, int index);
  Task<> openOfflineOrder(OfflineOrderModel order, int index);
  std::size_t currentSize() const { return tab_ == 0 ? shown_->size() : offline_.size(); }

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
  // Rows built for the current tab and layout; the first boundRows_ show the list's first
  // orders, the rest are hidden until needed again.
  std::vector<OrderRow*> rowWidgets_;
  std::size_t boundRows_ = 0;
  int rowsTab_ = 0;  // the tab whose rows rowWidgets_ are
  sigc::connection topUp_;
  // While the rows bound last wait for their frame: the after-paint handler on the clock.
  gulong afterPaint_ = 0;
  Glib::RefPtr<Gdk::FrameClock> paintClock_;
  sigc::connection relayout_;
  Subscription states_;
  Subscription queueChanges_;
};

}  // namespace till
