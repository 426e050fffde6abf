#pragma once
// generateRoute: the application's one route table, the root navigator's route generator.
// Every named navigation (push, replace, push and remove all) comes here. The name picks the
// row, compared exactly (letter case counts); a name no row has opens the splash screen. A
// row gives the page's own controllers (closed when the page leaves the navigator) and the
// page. A row whose page is not part of this build fails the navigation with
// RouteUnavailable: there is no stand-in page.

#include <any>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "platform/ui/navigator.h"

namespace till {

// The route's page is not part of this build.
struct RouteUnavailable : std::logic_error {
  using std::logic_error::logic_error;
};

// An argument of another type than the route takes, or a required one that is missing.
struct RouteArgumentError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The map-shaped arguments: text keys, values of the key's type (an empty value counts as
// missing).
using RouteArguments = std::map<std::string, std::any>;

RoutePage generateRoute(const RouteSettings& settings);

// Whether navigating to the name gives a page in this build.
bool routeAvailable(std::string_view name);

// "/posDashboardScreen": none, or a RouteArguments with "showCounterAlert" (bool, true when
// missing) and "tabIndex" (int, 0 when missing). Read when the route is generated, so a wrong
// type fails the navigation request itself.
struct DashboardRouteArguments {
  bool showCounterAlert = true;
  int tabIndex = 0;
};
DashboardRouteArguments readDashboardArguments(const std::any& arguments);

// "/PosOrderConfirmationPage": a RouteArguments (not optional) with "orderModel" (OrdersData)
// and "offlineOrderModel" (OfflineOrderModel), each possibly missing. Read when the route is
// generated.
struct ConfirmationRouteArguments {
  std::optional<OrdersData> orderModel;
  std::optional<OfflineOrderModel> offlineOrderModel;
};
ConfirmationRouteArguments readConfirmationArguments(const std::any& arguments);

// The arguments of the other rows, read when their page is first built: a failure there
// shows the error view in place of the page.
//
// The argument, which must be a T; `what` names it for the error ("an order").
template <class T>
const T& requiredArgument(const RouteSettings& settings, std::string_view what) {
  if (const T* value = std::any_cast<T>(&settings.arguments)) return *value;
  throw RouteArgumentError("The route " + settings.name + " needs " + std::string(what) + " as its argument" +
                           (settings.arguments.has_value() ? ", not a value of another type" : ""));
}

// The argument when there is one: a T, a std::optional<T>, or nothing.
template <class T>
std::optional<T> optionalArgument(const RouteSettings& settings, std::string_view what) {
  if (!settings.arguments.has_value()) return std::nullopt;
  if (const T* value = std::any_cast<T>(&settings.arguments)) return *value;
  if (const auto* value = std::any_cast<std::optional<T>>(&settings.arguments)) return *value;
  throw RouteArgumentError("The route " + settings.name + " takes " + std::string(what) +
                           " or nothing as its argument, not a value of another type");
}

// A row's parts. routeController: a controller that lives as long as the route's page,
// created at the first look-up from it, closed when the page leaves the navigator; it
// shadows an app-wide one of the same type. guardedPage: the page, with the error view in
// its place when its first build fails.
template <class Controller, class Create>
std::function<void(ProviderScope&)> routeController(Create create) {
  return [create](ProviderScope& scope) { scope.provide<Controller>(create); };
}
PageBuilder guardedPage(PageBuilder build);

// The toolkit's error view: what a page whose first build failed shows instead (named
// "routeErrorPage", the error's text in it).
std::unique_ptr<Gtk::Widget> routeErrorPage(const std::string& routeName, const std::string& error);

}  // namespace till
