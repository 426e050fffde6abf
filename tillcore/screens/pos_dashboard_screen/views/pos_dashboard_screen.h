#pragma once
// PosDashboardScreen: the signed-in cashier's home: four pages behind a tab bar ("New Sale",
// "Hold Order", "Orders", "More") over an offline banner. Opening it takes over connectivity
// tracking, starts the automatic resynchronisation whenever online (when the store allows
// it), loads customers, payment methods and orders 5 s later, reloads the orders after each
// "notifyOrdersUpdate", reloads the catalogue when "New Sale" is shown online, and asks for
// the drawer's opening cash until one has been entered.
//
// What it asks of the selling, checkout and store-operation subsystems goes through
// DashboardLinks, which those subsystems fill in; a link that is not filled in asks nothing.

#include <gtkmm.h>

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/loop.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"

namespace till {

struct DashboardLinks {
  // Each gets the dashboard's scope, through which the app-wide controllers are found.
  std::function<void(ProviderScope&)> loadCustomers;       // FetchCustomerListEvent, resync false
  std::function<void(ProviderScope&)> loadPaymentMethods;  // FetchPaymentMethods
  // FetchOrderListEvent for page 0; gives the action that asks the same controller for page 0
  // again (the dashboard keeps it for "notifyOrdersUpdate").
  std::function<std::function<void()>(ProviderScope&)> loadOrders;
  std::function<void(ProviderScope&)> loadCatalogue;  // FetchHomePageDataEvent without force
  std::function<bool()> productSyncInProgress;
  // The automatic "Resync All Pos". Unlike the one the cashier confirms in the resync dialog,
  // it must not empty a cart that has lines.
  std::function<void(ProviderScope&)> startAutomaticResync;
  // The pages of "New Sale", "Hold Order" and "Orders"; an empty page until set.
  std::array<std::function<std::unique_ptr<Gtk::Widget>(RouteContext&)>, 3> pages;
};
DashboardLinks& dashboardLinks();

inline constexpr Millis kDashboardLoadDelay{5000};

// The arguments of the route: {"showCounterAlert": bool, "tabIndex": int}, both optional.
// Fails with std::invalid_argument for an argument of another type.
struct DashboardArguments {
  bool showCounterAlert = true;
  int tabIndex = 0;
};
DashboardArguments dashboardArguments(const std::any& arguments);

// True from the moment a prompt is scheduled until it goes away.
bool& counterAlertShown();

class PosDashboardScreen : public Gtk::Box, public LifetimeOwner {
 public:
  PosDashboardScreen(RouteContext& context, bool showCounterAlert, int tabIndex);
  ~PosDashboardScreen() override;

  int selectedTab() const { return selected_; }
  void selectTab(int index);
  bool offlineBannerShown() const;

 private:
  void onConnectivity(bool online);
  void showPage(int index);
  void redrawBanner();
  Task<> openCounterAlertAfterFrame();

  RouteContext& context_;
  bool showCounterAlert_;
  int selected_ = -1;
  std::function<void()> reloadOrders_;
  std::vector<Timer> loads_;
  Subscription ordersUpdate_;
  Gtk::Box* pageSlot_ = nullptr;
  Gtk::Label* banner_ = nullptr;
  std::vector<Gtk::ToggleButton*> tabs_;
  std::unique_ptr<Gtk::Widget> page_;
  bool updatingTabs_ = false;
  bool promptScheduled_ = false;
};

// The route "/posDashboardScreen": the arguments are read (and their type tested) here.
RoutePage posDashboardRoutePage(const std::any& arguments);

}  // namespace till
