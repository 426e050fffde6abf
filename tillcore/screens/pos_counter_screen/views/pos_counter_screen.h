#pragma once
// PosCounterScreen: the "Cashier" page of the cash counter: "Close Counter" (the day's
// figures, a remark and the close), "Today Cash" (the figures and today's orders) and "Sale
// History" (the drawers closed so far), over the app-wide PosCounterBloc. The page copies
// the data of each state into its own fields and answers with RefreshCounterEvent.

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_counter_screen/Bloc/pos_counter_bloc.h"
#include "screens/pos_counter_screen/views/counter_views.h"

namespace till {

class PosCounterScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosCounterScreen(RouteContext& context);

  int selectedTab() const;
  void selectTab(int index);
  // The "Loading.." layer over the "Close Counter" tab is shown.
  bool loading() const { return loading_; }
  // True from a press of "Close Counter" until that close has ended.
  bool closing() const { return closing_; }
  // The press of "Close Counter": nothing while a close runs; when a close of this drawer is
  // still unconfirmed, the cashier is asked first (OK / Cancel); then drop the remark's focus,
  // take and clear its text, and send the close.
  void closeCounter();

 private:
  void onState(const PosCounterStates& state);
  void onTabChanged();
  void onSwipe(double velocityX, double velocityY);
  void dropRemarkFocus();
  void sendClose();
  void setLoading(bool on);
  void refresh();
  void redraw();
  Task<> closedAfterFrame();

  PosCounterBloc& bloc_;
  std::optional<CashDrawerModel> drawer_;
  std::vector<OrdersData> orders_;
  std::vector<double> kept_;
  std::vector<DrawerAmount> history_;
  bool closing_ = false;
  bool asking_ = false;  // the close-again question is open
  std::optional<PendingDrawerClose> pendingClose_;
  Navigator& navigator_;
  // Refreshes sent and not yet answered: the common states they bring are not a close's end.
  int pendingRefreshes_ = 0;
  Gtk::Stack stack_;
  Gtk::StackSwitcher switcher_;
  CloseCounterView* closeView_ = nullptr;
  TodayCashView* todayView_ = nullptr;
  PosSaleHistoryView* historyView_ = nullptr;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  // The close tab with its loading layer, which covers that tab only.
  Gtk::Overlay closePage_;
  Gtk::EventBox closeLoader_;
  bool loading_ = false;
  bool closed_ = false;  // the counter open now was closed
  Subscription states_;
};

// The route "/posCounterScreen" (no argument): the page over the app-wide PosCounterBloc.
RoutePage posCounterRoutePage(const RouteSettings& settings);

}  // namespace till
