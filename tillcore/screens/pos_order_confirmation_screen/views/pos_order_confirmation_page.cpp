/*
 * Builds the page that closes a sale and carries out its two actions, printing and going home. The
 * route function takes the orders out of the argument map, and the constructor turns one of them
 * into figures and lays out the rows and buttons. Printing passes both orders to the shared
 * dispatch. The home button and the back keys meet in backToHome, so both leave in the same way.
 */
#include "screens/pos_order_confirmation_screen/views/pos_order_confirmation_page.h"

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "helper/route_arguments.h"
#include "platform/async/safe_call.h"
#include "screens/pos_order_confirmation_screen/print_dispatch.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"

namespace till {
namespace {

// The label at the left, the formatted amount at the right.
Gtk::Widget* buildRow(const std::string& name, const std::string& label, double amount) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name(name);
  auto* left = Gtk::make_managed<Gtk::Label>(label);
  left->set_name("rowLabel");
  left->set_xalign(0);
  addClass(*left, "confirm-row");
  auto* right = Gtk::make_managed<Gtk::Label>(formatPrice(amount));
  right->set_name("rowAmount");
  addClass(*right, "confirm-row");
  // The label takes all spare width, which pushes the amount to the right edge.
  row->pack_start(*left, true, true);
  row->pack_end(*right, false, false);
  return row;
}

}  // namespace

PosOrderConfirmationPage::PosOrderConfirmationPage(RouteContext& context, std::optional<OrdersData> order,
                                                   std::optional<OfflineOrderModel> offlineOrder)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      order_(std::move(order)),
      offlineOrder_(std::move(offlineOrder)) {
  const CurrencyFormat format = storedCurrencyFormat();
  // The online order wins when both are given. With neither, figures_ keeps its default values and
  // the page is still built.
  if (order_) {
    figures_ = saleFigures(*order_, format);
  } else if (offlineOrder_) {
    figures_ = saleFigures(*offlineOrder_, format);
  }
  set_name("posOrderConfirmationPage");
  addClass(*this, "till-page");
  addCheckoutCss();
  // A box does not take the keyboard focus by default, and the back keys reach on_key_press_event
  // only when the focus is on the page or inside it.
  set_can_focus(true);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(24);
  column->set_margin_end(24);
  try {
    auto pixbuf = Gdk::Pixbuf::create_from_file(assetFile("assets/images/check.png"), 110, 110, true);
    auto* check = Gtk::make_managed<Gtk::Image>(pixbuf);
    check->set_name("confirmCheck");
    column->pack_start(*check, false, false);
  } catch (const Glib::Error&) {
    // A picture that cannot be loaded must not stop the page from opening. The empty box takes its
    // place, so the column keeps the same number of children and its spacing.
    column->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false);
  }
  auto* title = Gtk::make_managed<Gtk::Label>("Thanks For Purchase");
  title->set_name("confirmTitle");
  addClass(*title, "confirm-title");
  column->pack_start(*title, false, false);
  auto* line = Gtk::make_managed<Gtk::Label>("We will email you an order confirmation with detail.");
  line->set_name("confirmLine");
  line->set_justify(Gtk::JUSTIFY_CENTER);
  line->set_line_wrap(true);
  addClass(*line, "body-small");
  column->pack_start(*line, false, false);
  column->pack_start(*appDivider(*this, 16), false, false);
  // A split tender shows each part; a sale paid otherwise alone shows no cash row.
  if (figures_.cash > 0 || figures_.other == 0)
    column->pack_start(*buildRow("cashCollectedRow", "Cash Collected", figures_.cash), false, false);
  // With cash 20 and other 30 both rows appear; with cash 0 and other 50 only this one does. With
  // both at 0 the cash row alone is shown, so at least one payment row is present for amounts that
  // are not negative.
  if (figures_.other > 0)
    column->pack_start(*buildRow("otherPaymentRow", "Other Payment", figures_.other), false, false);
  column->pack_start(*buildRow("orderTotalRow", "Order Total", figures_.total), false, false);
  column->pack_start(*buildRow("changeDueRow", "Change Due", figures_.change), false, false);
  auto* bin = Gtk::manage(new MaxWidthBin(kNarrowMaxWidth));
  bin->add(*column);
  bin->set_vexpand(true);
  pack_start(*bin, true, true);

  // Only the exact text "disabled" removes the print button; other values, an empty one included,
  // keep it.
  const bool printable = appStoragePref().getInvoiceEnabled() != "disabled";
  auto* buttons = BottomPairButtons(
      std::string("Back To Home"), printable ? std::optional<std::string>("Print Invoice") : std::nullopt,
      [this] { backToHome(); }, [this] { printInvoice(); }, 0);
  buttons->set_name("confirmButtons");
  setFootMargins(*buttons);
  pack_start(*buttons, false, false);
  show_all_children();
  // Done on each map, because the focus can only take effect once the page is on screen. It lets
  // the back keys work without a click first.
  signal_map().connect([this] { grab_focus(); });
}

void PosOrderConfirmationPage::printInvoice() {
  const AppStoragePref& settings = appStoragePref();
  // Checked again because the button reflects the setting as it was when the page was built, and
  // this method can also be called directly.
  if (settings.getInvoiceEnabled() == "disabled") return;
  // The till:: prefix is needed: inside the class the plain name finds this method, which takes no
  // arguments.
  till::printInvoice(settings, order_, offlineOrder_, receiptCaller_, PrintTargets::product(navigator_));
}

void PosOrderConfirmationPage::backToHome() {
  // The payment data is cleared before the navigation starts, so the dashboard does not open on
  // the finished sale's breakdown.
  GlobalData::data().clearPaymentData();
  // Asks the dashboard for tab index 0 and no counter alert.
  RouteArguments arguments{{std::string(routes::kShowCounterAlert), false},
                           {std::string(routes::kTabIndex), 0}};
  spawn(navigator_.pushAndRemoveAll(std::string(routes::kPosDashboardScreen), arguments));
}

bool PosOrderConfirmationPage::on_key_press_event(GdkEventKey* event) {
  // Left counts as back only together with Alt (MOD1); a plain Left goes on to the base class like
  // other keys. Returning true ends the handling of a back key here.
  const bool back = event->keyval == GDK_KEY_Escape ||
                    (event->keyval == GDK_KEY_Left && (event->state & GDK_MOD1_MASK)) ||
                    event->keyval == GDK_KEY_Back;
  if (back) {
    safeCall("Back", [this] { backToHome(); });
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

RoutePage posOrderConfirmationRoutePage(const RouteSettings& settings) {
  const RouteArguments& map = argumentMap(settings, "\"orderModel\" and \"offlineOrderModel\"");
  std::optional<OrdersData> order = mapArgument<OrdersData>(settings, map, routes::kOrderModel, "an order");
  std::optional<OfflineOrderModel> offline =
      mapArgument<OfflineOrderModel>(settings, map, routes::kOfflineOrderModel, "an offline order");
  RoutePage page;
  // Both orders are captured by value, so the builder can run after settings is gone.
  page.build = [order, offline](RouteContext& context) {
    return std::make_unique<PosOrderConfirmationPage>(context, order, offline);
  };
  return page;
}

}  // namespace till
