#pragma once
// PosDashboardScreen: the signed-in cashier's home: four pages behind a tab bar ("New Sale",
// "Hold Order", "Orders", "More") over an offline banner. Opening it takes over connectivity
// tracking, starts the automatic resynchronisation whenever online (when the store allows
// it) and sends the deletes of held carts restored while offline, loads customers, payment methods and orders
// 5 s later, reloads the orders after each "notifyOrdersUpdate", reloads the catalogue when "New Sale" is
// shown online, and asks for the drawer's opening cash until one has been entered.
//
// The app-wide controllers of selling, checkout and store operations are looked up by type
// in the dashboard's scope when an event is due.

#include <gtkmm.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/loop.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"

namespace till {

inline constexpr Millis kDashboardLoadDelay{5000};

// The arguments of the route: none, or a map with "showCounterAlert" (bool, true when
// missing) and "tabIndex" (int 0..3, 0 when missing). Fails with RouteArgumentError for an
// argument of another type or a tab that does not exist.
struct DashboardArguments {
  bool showCounterAlert = true;
  int tabIndex = 0;
};
DashboardArguments dashboardArguments(const RouteSettings& settings);

// True from the moment a prompt is scheduled until it goes away.
bool& counterAlertShown();

class PosDashboardScreen : public Gtk::Box, public LifetimeOwner {
 public:
  PosDashboardScreen(RouteContext& context, bool showCounterAlert, int tabIndex);
  ~PosDashboardScreen() override;

  int selectedTab() const { return selected_; }
  void selectTab(int index);
  bool offlineBannerShown() const;
  // The line shown while the settings are not being saved, or nothing.
  std::optional<std::string> settingsNotSavedLine() const;
  // "New Sale" shown: the catalogue reloads when online.
  void reloadCatalogueWhenOnline();

 private:
  void onConnectivity(bool online);
  void showPage(int index);
  void redrawBanner();
  void sendDelayedLoads();
  void reloadOrders();
  void startAutomaticResync();
  void sendPendingHoldCartDeletes();
  void reloadCatalogue();
  // Schedules the opening-cash prompt when this dashboard may show it, no counter is open,
  // no prompt is up and the store's switch is on.
  void askForOpeningCash();
  Task<> openCounterAlertAfterFrame();

  RouteContext& context_;
  bool showCounterAlert_;
  int selected_ = -1;
  bool ordersLoaded_ = false;
  Timer loads_;
  Subscription ordersUpdate_;
  Subscription savingFailure_;
  Subscription drawerSwitch_;
  Gtk::Box* pageSlot_ = nullptr;
  Gtk::Label* banner_ = nullptr;
  Gtk::Label* savingLine_ = nullptr;
  std::vector<Gtk::ToggleButton*> tabs_;
  Gtk::Widget* page_ = nullptr;  // the page showing
  std::map<int, std::unique_ptr<Gtk::Widget>> keptPages_;
  std::unique_ptr<Gtk::Widget> fresh_;
  bool updatingTabs_ = false;
  bool promptScheduled_ = false;
};

// The route "/posDashboardScreen": the arguments are read (and their type tested) here.
RoutePage posDashboardRoutePage(const RouteSettings& settings);

}  // namespace till
