/*
 * Shows an order held on this till, working from the cart and discount stored in it as JSON text.
 * offlineOrderView parses both texts once, and the constructor then builds the whole page from
 * that result and the page's own copy of the order. The price rows draw on two sources: subtotal,
 * tax and discount come from the parsed view, while total, payments and change come from
 * saleFigures on the order. Nothing is redrawn later, so the page keeps the figures it opened
 * with.
 */
#include "screens/pos_order_detail_screen/views/pos_offline_order_details_screen.h"

#include <cmath>

#include "AppConfiguration/app_configuration.h"
#include "AppConfiguration/order_rounding.h"
#include "Database/app_storage.h"
#include "Database/format_timestamp.h"
#include "app_widgets/app_widgets.h"
#include "helper/discount_text.h"
#include "helper/extensions.h"
#include "helper/route_arguments.h"
#include "helper/sale_figures.h"
#include "platform/console.h"
#include "platform/json_text.h"
#include "platform/ui/route_page.h"
#include "screens/pos_order_detail_screen/Bloc/pos_order_details_bloc.h"
#include "screens/pos_order_detail_screen/widgets/order_detail_parts.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Passes no currency format, unlike the "shown" lambda in priceView, which hands over the stored
// format it has already read.
std::string amountText(double value, const std::string& symbol) { return amountWithSymbol(value, symbol); }

}  // namespace

// Does not let an unreadable cart or discount stop the page: a standard exception from either is
// logged and that part stays empty, while the other is still read.
OfflineOrderView offlineOrderView(const OfflineOrderModel& order) {
  OfflineOrderView view;
  const std::optional<CreateOrderInputModel>& input = order.offlineOrders;
  if (input && input->cart) {
    try {
      Json cart = parseJsonText(*input->cart);
      if (cart.is_array()) {
        for (const Json& line : cart) view.cartLines.push_back(CartModel::fromJson(line));
      }
    } catch (const std::exception& e) {
      consoleLine(std::string("The offline order's cart cannot be read: ") + e.what());
      // Lines read before the failure go too: if the third of five lines throws, the two already
      // pushed are dropped, so the totals are not computed from part of a cart.
      view.cartLines.clear();
    }
  }
  if (input && input->discount) {
    try {
      Json discount = parseJsonText(*input->discount);
      // Any other JSON, such as a list or a number, leaves the default empty object, which
      // priceView takes as "no discount".
      if (discount.is_object()) view.discount = std::move(discount);
    } catch (const std::exception& e) {
      consoleLine(std::string("The offline order's discount cannot be read: ") + e.what());
    }
  }
  // Reading input without a check is valid here because cartLines can only have entries when input
  // was present.
  if (!view.cartLines.empty() && input->currencyCode)
    view.currencySymbol = input->currencyCode->symbol.value_or("");
  view.subtotal = getCartTotal(view.cartLines);
  // The number of decimals comes from the format stored on the till when the page opens, whereas
  // the symbol above comes from the order.
  view.tax = shownOfflineTax(view.cartLines, currencyDecimals(storedCurrencyFormat()));
  return view;
}

// view_ is built from order_, which works because the class declares order_ first; swapping the
// two fields would parse an order not yet constructed.
PosOfflineOrderDetailsScreen::PosOfflineOrderDetailsScreen(RouteContext& context, OfflineOrderModel order)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      order_(std::move(order)),
      view_(offlineOrderView(order_)),
      printTargets_(PrintTargets::product(context.navigator())) {
  consoleLine("cart currency: " + view_.currencySymbol);
  set_name("posOfflineOrderDetailsScreen");
  addClass(*this, "till-page");
  addOrderDetailsCss();

  std::string key = order_.zephId.value_or("");
  pack_start(*commonAppBar("Order #" + key, *this), false, false);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  addClass(*body, "order-details-body");
  // The day is worked out from the order's key; a key that yields no date shows today's instead.
  body->pack_start(*placedOnBlock(offlineOrderDate(key).value_or(todayOrderDate())), false, false);
  body->pack_start(*appDivider(*this, 16), false, false);

  std::vector<ItemLine> lines;
  for (const CartModel& line : view_.cartLines) {
    // A line without a quantity is listed with 0.
    lines.push_back({line.name.value_or(""), std::to_string(line.quantity.value_or(0)),
                     amountText(line.totalItemPrice(), view_.currencySymbol)});
  }
  packItemList(*body, lines, "offlineCartItems");
  packPriceDetails(*body, *this, *priceView());

  NotesContent notes;
  if (order_.offlineOrders) notes.note = order_.offlineOrders->orderNote.value_or("");
  // Without a stored customer or billing address the e-mail, telephone and address stay empty, and
  // notesBlock still shows their labels.
  std::optional<AddressModel> billing = order_.customersData ? order_.customersData->billing : std::nullopt;
  if (billing) {
    notes.email = billing->email.value_or("");
    notes.phone = billing->phone.value_or("");
  }
  notes.address = addressLine(addressParts(billing));
  body->pack_start(*notesBlock(*this, notes), false, false);
  // Offered whatever the store's invoice option says: the order exists only on this till.
  body->pack_start(
      *accentButton("Print Invoice", "printInvoice",
                    [this] { printInvoice(appStoragePref(), std::nullopt, order_, caller_, printTargets_); }),
      false, false);

  pack_start(*detailsScroller(*body, "offlineOrderDetailsScroll"), true, true);
  show_all_children();
}

Gtk::Widget* PosOfflineOrderDetailsScreen::priceView() {
  Json lines = Json::array();
  // The cart is turned back into JSON for the log line only; no row reads it.
  for (const CartModel& line : view_.cartLines) lines.push_back(line.toJson());
  developerLog("card encode ===> " + toJsonText(lines));
  auto* view = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  view->set_name("offlineOrderPriceView");
  view->pack_start(*priceItemPairView("Subtotal", amountText(view_.subtotal, view_.currencySymbol)), false,
                   false);
  view->pack_start(*priceItemPairView("Tax", amountText(view_.tax, view_.currencySymbol)), false, false);
  if (!view_.discount.empty()) {
    // A fixed amount with the symbol of the other rows.
    const std::optional<double> fixed = fixedDiscountAmount(view_.discount);
    // A fixed discount is written as a minus and the amount; for other kinds getDiscountText
    // supplies the whole text.
    view->pack_start(*priceItemPairView("Discount", fixed ? "- " + amountText(*fixed, view_.currencySymbol)
                                                          : getDiscountText(view_.discount)),
                     false, false);
  }
  // The sale's figures as the online page shows them: what was charged, each part handed over
  // and the change.
  const CurrencyFormat format = storedCurrencyFormat();
  const SaleFigures figures = saleFigures(order_, format);
  auto shown = [&](double value) { return amountWithSymbol(value, view_.currencySymbol, format); };
  // The row appears only when a rounding exists. roundingText gets the signed value together with
  // the text of its magnitude, so the amount itself is formatted without a sign.
  if (std::optional<double> rounding =
          offlineOrderRounding(view_.cartLines, view_.discount, figures.total, format))
    view->pack_start(*priceItemPairView("Rounding", roundingText(*rounding, shown(std::fabs(*rounding)))),
                     false, false);
  view->pack_start(*priceItemPairView("Total", shown(figures.total)), false, false);
  view->pack_start(*priceItemPairView("CASH", shown(figures.cash)), false, false);
  view->pack_start(*priceItemPairView("OTHER PAYMENT", shown(figures.other)), false, false);
  view->pack_start(*priceItemPairView("Change", shown(figures.change)), false, false);
  return view;
}

RoutePage posOfflineOrderDetailsRoutePage(const RouteSettings& settings) {
  OfflineOrderModel order = requiredArgument<OfflineOrderModel>(settings, "an offline order");
  return pageWithController<PosOfflineOrderDetailsScreen, PosOrderDetailsBloc>(
      [] { return std::make_shared<PosOrderDetailsBloc>(); }, order);
}

}  // namespace till
