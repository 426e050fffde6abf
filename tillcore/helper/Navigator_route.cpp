#include "helper/Navigator_route.h"

#include <array>
#include <memory>
#include <utility>

#include "AppConstants/route_names.h"
#include "platform/console.h"
#include "screens/LoginScreen1/views/pos_login_page.h"
#include "screens/Login_screen/views/login_screen.h"
#include "screens/pos_account_information/views/pos_account_info_screen.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/splash_screen.h"

namespace till {
namespace {

// Builds a row's page: its own controllers and the page. Null while the page is not part of
// this build.
using RouteMaker = RoutePage (*)(const RouteSettings&);

struct RouteRow {
  std::string_view name;
  RouteMaker make;
};

// One row per route, in the order the names are compared. A screen joins the table by
// giving its row a maker, for instance
//   {routes::kLogin, [](const RouteSettings&) {
//      return RoutePage{routeController<LoginBloc>([] {
//                         return std::make_shared<LoginBloc>(std::make_shared<LoginPageApiProviderMain>());
//                       }),
//                       guardedPage([](RouteContext& c) { return std::make_unique<LoginScreen>(c); })};
//    }},
// Rows 5 and 11 read their argument in the maker, before the page, so that a wrong type
// fails the navigation request (readDashboardArguments, readConfirmationArguments).
const std::array<RouteRow, 20> kRouteTable{{
    // SplashScreen; also the page of every name not in this table.
    {routes::kSplashScreen, [](const RouteSettings&) { return splashRoutePage(); }},
    // LoginScreen with a new LoginBloc over a new LoginPageApiProviderMain.
    {routes::kLogin, [](const RouteSettings&) { return loginRoutePage(); }},
    // PosLoginPage.
    {routes::kPosLoginPage, [](const RouteSettings&) { return posLoginRoutePage(); }},
    // The same as "/login".
    {routes::kLogout, [](const RouteSettings&) { return loginRoutePage(); }},
    // PosDashboardScreen(showCounterAlert, tabIndex) from readDashboardArguments; app-wide
    // controllers only.
    {routes::kPosDashboardScreen,
     [](const RouteSettings& s) { return posDashboardRoutePage(s.arguments); }},
    // PosCartScreen with a new PosCartScreenBloc over a new PosCartScreenRepoMain.
    {routes::kPosCartScreen, nullptr},
    // PosCustomerScreen (the app-wide PosCustomerBloc).
    {routes::kPosCustomerScreen, nullptr},
    // PosCounterScreen (the app-wide PosCounterBloc).
    {routes::kPosCounterScreen, nullptr},
    // PosPaymentScreen with its own PosPaymentBloc over a new PosPaymentRepositoryMain, which
    // shadows the app-wide one for this page and what it opens.
    {routes::kPosPaymentScreen, nullptr},
    // PaymentTransactionScreen(requiredArgument<std::vector<std::optional<PaymentData>>>)
    // with a new PaymentTransactionBloc over a new TransactionScreenRepositoryImpl.
    {routes::kPosTransactionScreen, nullptr},
    // PosOrderConfirmationPage(orderModel, offlineOrderModel) from readConfirmationArguments.
    {routes::kPosOrderConfirmationPage, nullptr},
    // PosOrderDetailsScreen(requiredArgument<OrdersData>) with a new PosOrderDetailsBloc.
    {routes::kPosOrderDetailsScreen, nullptr},
    // PosOfflineOrderDetailsScreen(requiredArgument<OfflineOrderModel>) with a new
    // PosOrderDetailsBloc.
    {routes::kPosOfflineOrderDetailsScreen, nullptr},
    // PosInvoiceScreen(optionalArgument<OrdersData>).
    {routes::kPosInvoiceScreen, nullptr},
    // PosOfflineInvoiceScreen(optionalArgument<OfflineOrderModel>).
    {routes::kPosOfflineInvoice, nullptr},
    // PosAddEditCustomerScreen(optionalArgument<CustomersData>) with a new
    // PosAddEditCustomerBloc over a new PosAddEditCustomerRepoMain.
    {routes::kPosAddEditCustomerScreen, nullptr},
    // PosAccountInfoScreen with a new PosAccountInfoBloc over a new PosAccountInfoRepo.
    {routes::kPosAccountDetailsScreen, [](const RouteSettings&) { return posAccountDetailsRoutePage(); }},
    // PosHomeScreenView with its own HomeScreenBloc over a new HomeScreenRepoMain, which
    // shadows the app-wide one for this page.
    {routes::kPosHomeScreen, nullptr},
    // PosPrinterScreen.
    {routes::kPosPrinterScreen, nullptr},
    // BluetoothPrinterSettingsScreen.
    {routes::kBluetoothPrinterSettings, nullptr},
}};

const RouteRow& rowFor(std::string_view name) {
  for (const RouteRow& row : kRouteTable) {
    if (row.name == name) return row;
  }
  return kRouteTable.front();
}

// The value under a key of a map-shaped argument; null when the key or its value is missing.
template <class T>
const T* mapValue(const RouteSettings& settings, const RouteArguments& map, std::string_view key,
                  std::string_view what) {
  auto it = map.find(std::string(key));
  if (it == map.end() || !it->second.has_value()) return nullptr;
  if (const T* value = std::any_cast<T>(&it->second)) return value;
  throw RouteArgumentError("The route " + settings.name + " takes " + std::string(what) + " under \"" +
                           std::string(key) + "\", not a value of another type");
}

template <class T>
std::optional<T> mapOptional(const RouteSettings& settings, const RouteArguments& map, std::string_view key,
                             std::string_view what) {
  auto it = map.find(std::string(key));
  if (it != map.end()) {
    if (const auto* value = std::any_cast<std::optional<T>>(&it->second)) return *value;
  }
  const T* value = mapValue<T>(settings, map, key, what);
  return value ? std::optional<T>(*value) : std::nullopt;
}

}  // namespace

RoutePage generateRoute(const RouteSettings& settings) {
  const RouteRow& row = rowFor(settings.name);
  if (!row.make) {
    std::string message = "There is no page for the route \"" + settings.name + "\" in this build";
    if (row.name != settings.name) message += " (an unknown name opens " + std::string(row.name) + ")";
    throw RouteUnavailable(message);
  }
  return row.make(settings);
}

bool routeAvailable(std::string_view name) { return rowFor(name).make != nullptr; }

DashboardRouteArguments readDashboardArguments(const std::any& arguments) {
  DashboardRouteArguments read;
  if (!arguments.has_value()) return read;
  RouteSettings settings{std::string(routes::kPosDashboardScreen), {}};
  const auto* map = std::any_cast<RouteArguments>(&arguments);
  if (!map) {
    throw RouteArgumentError(
        "The route " + settings.name +
        " takes a map with \"showCounterAlert\" and \"tabIndex\" or nothing as its argument");
  }
  if (const bool* show = mapValue<bool>(settings, *map, routes::kShowCounterAlert, "a bool")) {
    read.showCounterAlert = *show;
  }
  if (const int* tab = mapValue<int>(settings, *map, routes::kTabIndex, "an int")) read.tabIndex = *tab;
  return read;
}

ConfirmationRouteArguments readConfirmationArguments(const std::any& arguments) {
  RouteSettings settings{std::string(routes::kPosOrderConfirmationPage), {}};
  const auto* map = std::any_cast<RouteArguments>(&arguments);
  if (!map) {
    throw RouteArgumentError("The route " + settings.name +
                             " needs a map with \"orderModel\" and \"offlineOrderModel\" as its argument");
  }
  ConfirmationRouteArguments read;
  read.orderModel = mapOptional<OrdersData>(settings, *map, routes::kOrderModel, "an order");
  read.offlineOrderModel =
      mapOptional<OfflineOrderModel>(settings, *map, routes::kOfflineOrderModel, "an offline order");
  return read;
}

PageBuilder guardedPage(PageBuilder build) {
  return [build = std::move(build)](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
    try {
      return build(context);
    } catch (const std::exception& e) {
      consoleLine("The page of " + context.settings().name + " failed: " + e.what());
      return routeErrorPage(context.settings().name, e.what());
    }
  };
}

std::unique_ptr<Gtk::Widget> routeErrorPage(const std::string& routeName, const std::string& error) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name("routeErrorPage");
  box->get_style_context()->add_class("till-page");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>("This page could not be shown (" + routeName + ")");
  title->get_style_context()->add_class("title-large");
  auto* text = Gtk::make_managed<Gtk::Label>(error);
  text->set_name("routeErrorText");
  text->set_line_wrap(true);
  text->set_selectable(true);
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  box->show_all();
  return box;
}

}  // namespace till
