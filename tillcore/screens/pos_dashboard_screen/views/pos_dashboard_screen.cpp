#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"

#include <iterator>
#include <string>

#include "AppConstants/app_colors.h"
#include "AppConstants/app_texts.h"
#include "AppConstants/notify_topics.h"
#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/network_listener.h"
#include "helper/route_arguments.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"
#include "screens/pos_dashboard_screen/widgets/counter_drawer_alert.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_bloc.h"
#include "screens/pos_hold_cart_screen/views/hold_cart_screen.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"
#include "screens/pos_more_screen/views/pos_more_screen_view.h"
#include "screens/pos_order_list_screen/views/pos_order_list_screen.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"
#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"

namespace till {
namespace {

using TabPage = std::unique_ptr<Gtk::Widget> (*)(RouteContext&);
using TabShown = void (PosDashboardScreen::*)();

std::unique_ptr<Gtk::Widget> morePage(RouteContext& context) {
  return std::make_unique<PosMoreScreenView>(context);
}
std::unique_ptr<Gtk::Widget> homePage(RouteContext& context) {
  return std::make_unique<PosHomeScreenView>(context);
}
std::unique_ptr<Gtk::Widget> holdCartPage(RouteContext& context) {
  return std::make_unique<HoldCartScreen>(context);
}
std::unique_ptr<Gtk::Widget> ordersPage(RouteContext& context) {
  return std::make_unique<PosOrderListScreen>(context);
}

// The tabs in their order; onShown runs when the cashier switches to the tab. A kept tab's
// page is built when first shown and then kept while other tabs show.
struct DashboardTab {
  const char* label;
  const char* icon;
  TabPage page;
  TabShown onShown;
  bool kept = false;
};
constexpr DashboardTab kTabs[] = {
    {"New Sale", "assets/images/new_sale_icon.png", homePage, &PosDashboardScreen::reloadCatalogueWhenOnline,
     true},
    {"Hold Order", "assets/images/hold_icon.png", holdCartPage, nullptr, true},
    {"Orders", "assets/images/order_icon.png", ordersPage, nullptr},
    {"More", "assets/images/more_icon.png", morePage, nullptr},
};
constexpr int kTabCount = static_cast<int>(std::size(kTabs));

// The bar lies on the page's own surface, as the app bar does.
constexpr const char* kDashboardCss =
    R"css(.dashboard-tab-bar { background-color: @light_surface; border-top: 0.5px solid @text_grey; min-height: 76px; }
.dark .dashboard-tab-bar { background-color: @dark_surface; }
.dashboard-tab-bar button { background: none; border: none; box-shadow: none; padding: 0 4px; }
.offline-banner { padding: 2px; }
.settings-not-saved { padding: 6px 16px; color: @white; font-weight: 700; background-color: @error; }
)css";

// A fresh flag per process, read by every dashboard.
bool counterAlertFlag = false;

// A stored switch that cannot be read keeps the prompt away; the console says why.
bool readSetting(const char* what, const std::function<bool()>& read, bool fallback) {
  try {
    return read();
  } catch (const std::exception& e) {
    consoleLine(std::string("Dashboard: the stored ") + what + " cannot be read: " + e.what());
    return fallback;
  }
}

}  // namespace

bool& counterAlertShown() { return counterAlertFlag; }

DashboardArguments dashboardArguments(const RouteSettings& settings) {
  DashboardArguments out;
  if (!settings.arguments.has_value()) return out;
  const RouteArguments& map = argumentMap(settings, "\"showCounterAlert\" and \"tabIndex\" or nothing");
  if (auto show = mapArgument<bool>(settings, map, routes::kShowCounterAlert, "a bool")) {
    out.showCounterAlert = *show;
  }
  if (auto tab = mapArgument<int>(settings, map, routes::kTabIndex, "an int")) {
    if (*tab < 0 || *tab >= kTabCount) {
      throw RouteArgumentError("The route " + settings.name + " has no tab " + std::to_string(*tab));
    }
    out.tabIndex = *tab;
  }
  return out;
}

PosDashboardScreen::PosDashboardScreen(RouteContext& context, bool showCounterAlert, int tabIndex)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context), showCounterAlert_(showCounterAlert) {
  set_name("posDashboardScreen");
  addClass(*this, "till-page");
  addScreenCss("dashboard", kDashboardCss);

  pageSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pageSlot_->set_name("dashboardPage");
  pack_start(*pageSlot_, true, true);
  banner_ = Gtk::make_managed<Gtk::Label>(kYouAreOffline);
  banner_->set_name("offlineBanner");
  addClass(*banner_, "offline-banner");
  banner_->set_no_show_all(true);
  pack_start(*banner_, false, false);
  savingLine_ = Gtk::make_managed<Gtk::Label>();
  savingLine_->set_name("settingsNotSavedLine");
  addClass(*savingLine_, "settings-not-saved");
  savingLine_->set_xalign(0);
  savingLine_->set_line_wrap(true);
  savingLine_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  savingLine_->set_lines(2);
  savingLine_->set_ellipsize(Pango::ELLIPSIZE_END);
  savingLine_->set_no_show_all(true);
  pack_start(*savingLine_, false, false);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  bar->set_name("dashboardTabBar");
  bar->set_homogeneous(true);
  bar->set_size_request(-1, 76);
  addClass(*bar, "dashboard-tab-bar");
  addClass(*bar, "bottom-navigation");
  for (int i = 0; i < kTabCount; ++i) {
    auto* tab = Gtk::make_managed<Gtk::ToggleButton>();
    tab->set_name(std::string("tab ") + kTabs[i].label);
    // A click leaves no focus box behind; Tab still reaches the tabs.
    tab->set_focus_on_click(false);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    column->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<TintedIcon>(kTabs[i].icon, 24, 24);
    icon->set_margin_top(2);
    icon->set_margin_bottom(2);
    auto* label = Gtk::make_managed<Gtk::Label>(kTabs[i].label);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_margin_start(4);
    label->set_margin_end(4);
    column->pack_start(*icon, false, false);
    column->pack_start(*label, false, false);
    tab->add(*column);
    tab->signal_toggled().connect([this, i] {
      if (updatingTabs_) return;
      safeCall("Dashboard tab", [this, i] { selectTab(i); });
    });
    tabs_.push_back(tab);
    bar->pack_start(*tab, true, true);
  }
  pack_start(*bar, false, false);
  show_all_children();

  // Connectivity: this dashboard's callback replaces the earlier one. It also runs after
  // the dashboard has gone, then only keeping the flag.
  Guard alive = guard();
  listenToNetworkChanges([this, alive](bool online) {
    consoleLine(std::string("dashboard listen network changes : ") + (online ? "true" : "false"));
    GlobalData::internetAvailable = online;
    if (alive.alive()) onConnectivity(online);
  });

  // The delayed loads; they end with the dashboard.
  loads_ = Timer(kDashboardLoadDelay, [this] { sendDelayedLoads(); });

  consoleLine("dashboardScreen Bloc init");

  // Orders reload after each created order, once the delayed load has run.
  ordersUpdate_ = NotifyCenter::instance().subscribe(topics::kNotifyOrdersUpdate, [this](const std::any&) {
    if (ordersLoaded_) reloadOrders();
  });

  // The opening-cash prompt, now or when the store's switch is turned on later (the
  // configuration's first load ends after the dashboard opened).
  auto& settings = appStoragePref();
  askForOpeningCash();
  drawerSwitch_ = settings.openingDrawerEnabled().listen([this](bool) { askForOpeningCash(); });

  selectTab(tabIndex);
  redrawBanner();

  // While the settings are not being saved the cashier sees why, until a save succeeds.
  savingFailure_ = settings.savingFailure().listen([this](const std::optional<std::string>& failure) {
    savingLine_->set_text(failure ? kSettingsNotSaved + *failure : "");
    savingLine_->set_visible(failure.has_value());
  });
}

PosDashboardScreen::~PosDashboardScreen() {
  // A prompt scheduled but never opened does not keep later dashboards from asking.
  if (promptScheduled_) counterAlertShown() = false;
}

void PosDashboardScreen::askForOpeningCash() {
  auto& settings = appStoragePref();
  if (showCounterAlert_ &&
      !readSetting(
          "counter status", [&] { return settings.isCounterOpened(); }, true) &&
      !counterAlertShown() &&
      readSetting(
          "opening drawer switch", [&] { return settings.isOpeningDrawerEnabled(); }, false)) {
    counterAlertShown() = true;
    promptScheduled_ = true;
    spawn(openCounterAlertAfterFrame());
  }
}

Task<> PosDashboardScreen::openCounterAlertAfterFrame() {
  co_await afterFrame();
  promptScheduled_ = false;  // from here on the prompt clears the flag itself
  spawn(showAppDialog(context_.navigator(), "counterDrawerAlert", false,
                      [](RouteContext& dialog) -> std::unique_ptr<Gtk::Widget> {
                        return std::make_unique<CounterDrawerAlert>(dialog,
                                                                    [] { counterAlertShown() = false; });
                      }));
}

void PosDashboardScreen::selectTab(int index) {
  if (index < 0 || index >= kTabCount) return;
  bool changed = index != selected_;
  if (changed) showPage(index);
  updatingTabs_ = true;
  for (int i = 0; i < kTabCount; ++i) {
    tabs_[i]->set_active(i == index);
    auto style = tabs_[i]->get_style_context();
    style->remove_class(i == index ? "unselected" : "selected");
    style->add_class(i == index ? "selected" : "unselected");
  }
  updatingTabs_ = false;
  if (!changed) return;
  bool first = selected_ < 0;
  selected_ = index;
  // The tab controller reports changes, not the tab it opens with.
  if (first) return;
  if (TabShown shown = kTabs[index].onShown) (this->*shown)();
}

void PosDashboardScreen::showPage(int index) {
  if (page_) {
    page_->hide();
    if (!kTabs[selected_].kept) pageSlot_->remove(*page_);
  }
  page_ = nullptr;
  std::unique_ptr<Gtk::Widget>& slot = kTabs[index].kept ? keptPages_[index] : fresh_;
  // A kept page is built once; any other page afresh at each selection.
  if (!kTabs[index].kept || !slot) {
    slot = kTabs[index].page(context_);
    pageSlot_->pack_start(*slot, true, true);
  }
  page_ = slot.get();
  page_->show();
}

void PosDashboardScreen::onConnectivity(bool online) {
  if (online) {
    sendPendingHoldCartDeletes();
    Guard alive = guard();
    GlobalData::data().callResyncMethod([this, alive] {
      if (alive.alive()) startAutomaticResync();
    });
  } else {
    reloadCatalogue();
  }
  redrawBanner();
}

// The app-wide controllers each load has: customers (PosCustomerBloc,
// FetchCustomerListEvent without resync), payment methods (PosPaymentBloc,
// FetchPaymentMethods), then orders (PosOrderListBloc, FetchOrderListEvent for page 0).
void PosDashboardScreen::sendDelayedLoads() {
  context_.read<PosCustomerBloc>().add(FetchCustomerListEvent{});
  context_.read<PosPaymentBloc>().add(FetchPaymentMethods{});
  reloadOrders();
  ordersLoaded_ = true;
}

// PosOrderListBloc: FetchOrderListEvent for page 0 again.
void PosDashboardScreen::reloadOrders() { context_.read<PosOrderListBloc>().add(FetchOrderListEvent{0}); }

// PosAppResyncBloc: the automatic "Resync All Pos", which, unlike the one the cashier
// confirms, must not empty a cart that has lines.
void PosDashboardScreen::startAutomaticResync() {
  context_.read<PosAppResyncBloc>().add(PosAppResyncStartEvent{std::string(kResyncAllPos), true});
}

// HoldCartBloc: held carts restored while the server could not be reached are deleted there
// now, before another till of the cashier restores them again.
void PosDashboardScreen::sendPendingHoldCartDeletes() {
  context_.read<HoldCartBloc>().add(SendPendingHoldCartDeletesEvent{});
}

// HomeScreenBloc: FetchHomePageDataEvent without force.
void PosDashboardScreen::reloadCatalogue() { context_.read<HomeScreenBloc>().add(FetchHomePageDataEvent{}); }

void PosDashboardScreen::reloadCatalogueWhenOnline() {
  // productSyncInProgress holds the reload back while a catalogue load (a resync's) runs.
  if (GlobalData::checkConnection() && !GlobalData::productSyncInProgress) reloadCatalogue();
}

void PosDashboardScreen::redrawBanner() { banner_->set_visible(!GlobalData::checkConnection()); }

bool PosDashboardScreen::offlineBannerShown() const { return banner_->get_visible(); }

std::optional<std::string> PosDashboardScreen::settingsNotSavedLine() const {
  if (!savingLine_->get_visible()) return std::nullopt;
  return std::string(savingLine_->get_text());
}

RoutePage posDashboardRoutePage(const RouteSettings& settings) {
  DashboardArguments args = dashboardArguments(settings);
  return RoutePage{{}, [args](RouteContext& context) {
                     return std::make_unique<PosDashboardScreen>(context, args.showCounterAlert,
                                                                 args.tabIndex);
                   }};
}

}  // namespace till
