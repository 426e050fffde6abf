/*
 * Turns a route's name into the page to show. generateRoute looks the name up in kRouteTable, lets
 * that row's maker create the RoutePage from the settings, and then wraps the page's builder with
 * guardedPage. Nothing is built at that moment: the widget is made when the wrapped builder is
 * called with a RouteContext, and an exception caught there is logged and answered with
 * routeErrorPage.
 */
#include "helper/Navigator_route.h"

#include <string_view>
#include <utility>

#include "AppConstants/route_names.h"
#include "platform/console.h"
#include "screens/LoginScreen1/views/pos_login_page.h"
#include "screens/Login_screen/views/login_screen.h"
#include "screens/pos_account_information/views/pos_account_info_screen.h"
#include "screens/pos_add_customer_details/views/pos_add_edit_customer_screen.h"
#include "screens/pos_cart_screen/pos_cart_screen.h"
#include "screens/pos_counter_screen/views/pos_counter_screen.h"
#include "screens/pos_customer_screen/views/pos_customer_screen.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"
#include "screens/pos_order_confirmation_screen/views/pos_invoice_screen.h"
#include "screens/pos_order_confirmation_screen/views/pos_order_confirmation_page.h"
#include "screens/pos_order_detail_screen/views/pos_offline_order_details_screen.h"
#include "screens/pos_order_detail_screen/views/pos_order_details_screen.h"
#include "screens/pos_payment_details_screen/views/pos_payment_screen.h"
#include "screens/pos_payment_transaction/views/payment_transaction_screen.h"
#include "screens/pos_printer_screen/views/bluetooth_printer_settings_screen.h"
#include "screens/pos_printer_screen/views/pos_printer_screen.h"
#include "screens/splash_screen.h"

namespace till {
namespace {

using PageMaker = RoutePage (*)(const RouteSettings&);

// One table entry. The maker is a plain function pointer, which lets the whole table be constexpr,
// so a lambda with captures cannot be a row's maker.
struct RouteRow {
  std::string_view name;
  PageMaker make;
};

// The first row is also the page of every name not in the table.
constexpr RouteRow kRouteTable[] = {
    {routes::kSplashScreen, splashRoutePage},
    {routes::kLogin, loginRoutePage},
    {routes::kPosLoginPage, posLoginRoutePage},
    {routes::kLogout, loginRoutePage},
    {routes::kPosDashboardScreen, posDashboardRoutePage},
    {routes::kPosCartScreen, posCartRoutePage},
    {routes::kPosCustomerScreen, posCustomerRoutePage},
    {routes::kPosCounterScreen, posCounterRoutePage},
    {routes::kPosPaymentScreen, posPaymentRoutePage},
    {routes::kPosTransactionScreen, posTransactionRoutePage},
    {routes::kPosOrderConfirmationPage, posOrderConfirmationRoutePage},
    {routes::kPosOrderDetailsScreen, posOrderDetailsRoutePage},
    {routes::kPosOfflineOrderDetailsScreen, posOfflineOrderDetailsRoutePage},
    {routes::kPosInvoiceScreen, posInvoiceRoutePage},
    {routes::kPosOfflineInvoice, posOfflineInvoiceRoutePage},
    {routes::kPosAddEditCustomerScreen, posAddEditCustomerRoutePage},
    {routes::kPosAccountDetailsScreen, posAccountDetailsRoutePage},
    {routes::kPosHomeScreen, posHomeRoutePage},
    {routes::kPosPrinterScreen, posPrinterRoutePage},
    {routes::kBluetoothPrinterSettings, bluetoothPrinterSettingsRoutePage},
};

// Searches from the top, so if a name were listed twice the first row would win. Two names may
// share a maker, as the login and logout rows do.
const RouteRow& rowFor(std::string_view name) {
  for (const RouteRow& row : kRouteTable) {
    if (row.name == name) return row;
  }
  return kRouteTable[0];
}

}  // namespace

RoutePage generateRoute(const RouteSettings& settings) {
  // The settings are passed on unchanged even when the name was not found: the splash maker then
  // still sees the unknown name.
  RoutePage page = rowFor(settings.name).make(settings);
  // The builder is moved out and its wrapped form put back in the same field, so the other parts
  // of the page stay as the maker set them.
  page.build = guardedPage(std::move(page.build));
  return page;
}

PageBuilder guardedPage(PageBuilder build) {
  // The closure owns the builder and guards every call of it. Only exceptions derived from
  // std::exception are turned into the error page.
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
  // The labels are managed, so the box deletes them and the caller only has to own the box.
  auto* title = Gtk::make_managed<Gtk::Label>("This page could not be shown (" + routeName + ")");
  title->get_style_context()->add_class("title-large");
  auto* text = Gtk::make_managed<Gtk::Label>(error);
  text->set_name("routeErrorText");
  text->set_line_wrap(true);
  // Lets the user select the error text and copy it.
  text->set_selectable(true);
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  box->show_all();
  return box;
}

}  // namespace till
