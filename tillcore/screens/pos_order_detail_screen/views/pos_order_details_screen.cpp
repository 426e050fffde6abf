/*
 * Shows an order received from the server and lets the user change its status or have it e-mailed.
 * The constructor builds the page from its copy of the order, then subscribes to the bloc. A user
 * action opens a dialog, the dialog's confirming button adds an event to the bloc, and the outcome
 * comes back through onState, which drives the loader, the notices and the status drop-down.
 * rememberedKey_ holds the last status known to be accepted and shownKey_ the one displayed; the
 * drop-down moves to a new status only after the bloc reports success.
 */
#include "screens/pos_order_detail_screen/views/pos_order_details_screen.h"

#include <glib.h>

#include <cmath>

#include "AppConfiguration/app_configuration.h"
#include "AppConfiguration/order_rounding.h"
#include "Database/app_storage.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/discount_text.h"
#include "helper/extensions.h"
#include "helper/route_arguments.h"
#include "helper/theme_style.h"
#include "platform/ascii_text.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/ui/route_page.h"
#include "screens/pos_order_detail_screen/widgets/order_detail_parts.h"

namespace till {
namespace {

// Narrows a view over the caller's string, so nothing is copied until the lower-case result is
// made: " On Hold\n" becomes "on hold". A text of blanks only ends as an empty view, which the
// loop conditions check before touching front or back.
std::string trimmedLower(const std::string& text) {
  std::string_view s = text;
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return toLowerText(s);
}

// Passes an absent text on as absent rather than as an empty string. The view points into the
// caller's string and is used only during this call.
std::string price(const std::optional<std::string>& text) {
  return extractPriceAndCurrency(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// GLib allocates the escaped text, so it is copied into a std::string before g_free releases it.
// Without escaping, an ampersand or angle bracket in a value would be parsed as markup by
// set_markup.
std::string escaped(const std::string& text) {
  gchar* out = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = out;
  g_free(out);
  return result;
}

// A dialog line of a plain label and a bold value; the value is escaped, it comes from the server.
Gtk::Widget* boldLine(const std::string& label, const std::string& value, const std::string& name) {
  auto* line = Gtk::make_managed<Gtk::Label>();
  line->set_name(name);
  line->set_markup(escaped(label) + "<b>" + escaped(value) + "</b>");
  line->set_xalign(0);
  line->set_line_wrap(true);
  line->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return line;
}

}  // namespace

std::optional<std::string> getStatus(const std::string& statusText, const TextMap& statuses) {
  std::string wanted = trimmedLower(statusText);
  for (const auto& [key, label] : statuses.entries) {
    if (trimmedLower(label) == wanted) return key;
  }
  // The constructor's status row turns this into an empty key, so an order whose status text
  // matches no label opens with nothing selected.
  return std::nullopt;
}

std::string emailDialogName(const OrdersData& order) {
  // Each name part is chosen separately, so the first name may come from billing and the last name
  // from shipping. Presence decides, not content: a billing name that is present but empty is
  // used, and shipping is not consulted.
  auto pick = [&](std::optional<std::string> Billing::*b, std::optional<std::string> Shipping::*s) {
    if (order.billing && ((*order.billing).*b)) return *((*order.billing).*b);
    if (order.shipping && ((*order.shipping).*s)) return *((*order.shipping).*s);
    return std::string();
  };
  return pick(&Billing::fname, &Shipping::fname) + " " + pick(&Billing::lname, &Shipping::lname);
}

// The bloc is read from the route's scope, so the page must be opened through a route that
// provides one, as posOrderDetailsRoutePage does.
PosOrderDetailsScreen::PosOrderDetailsScreen(RouteContext& context, OrdersData order)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      order_(std::move(order)),
      bloc_(context.scope().readShared<PosOrderDetailsBloc>()),
      printTargets_(PrintTargets::product(context.navigator())) {
  set_name("posOrderDetailsScreen");
  addClass(*this, "till-page");
  addOrderDetailsCss();

  std::string number = order_.orderNumber.isNull() ? "" : order_.orderNumber.textForm();
  pack_start(*commonAppBar("Order " + number, *this), false, false);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  addClass(*body, "order-details-body");
  body->pack_start(*placedOnBlock(order_.orderDate.value_or("")), false, false);
  body->pack_start(*appDivider(*this, 16), false, false);

  std::vector<ItemLine> lines;
  for (const Products& p : order_.products.value_or(std::vector<Products>{})) {
    // A product without a quantity shows none, rather than 0, so that a missing value is not read
    // as a real count.
    lines.push_back(
        {p.productName.value_or(""), p.qty ? std::to_string(*p.qty) : "", price(p.productTotalPrice)});
  }
  packItemList(*body, lines, "orderedProductList");
  packPriceDetails(*body, *this, *priceView());

  NotesContent notes;
  notes.note = order_.posOrderNote.value_or("");
  notes.email = order_.email.value_or("");
  notes.phone = order_.billing ? order_.billing->phone.value_or("") : "";
  notes.address = addressLine(addressParts(order_.billing));
  body->pack_start(*notesBlock(*this, notes), false, false);

  std::string invoiceOption = readSettingOrAbsent("Order details", "invoice option",
                                                  [] { return appStoragePref().getInvoiceEnabled(); });
  // Only the exact text "disabled" hides the button; an empty value or any other text keeps it.
  if (invoiceOption != "disabled") {
    body->pack_start(
        *accentButton(
            "Print Invoice", "printInvoice",
            [this] { printInvoice(appStoragePref(), order_, std::nullopt, caller_, printTargets_); }),
        false, false);
  }
  body->pack_start(*accentButton("Send order email", "sendOrderEmail", [this] { openEmailDialog(); }), false,
                   false);

  pack_start(*detailsScroller(*body, "orderDetailsScroll"), true, true);
  show_all_children();

  // Subscribes after the widgets are built, because onState may move the drop-down. states_ is the
  // last member declared and so the first destroyed, ahead of the fields the handler uses.
  states_ = bloc_->listen([this](const PosOrderDetailsStates& state) { onState(state); });
}

// Besides building rows, this sets statuses_, both status keys and dropDown_ through
// orderStatusWidget. A second call would put the status back to the one the order arrived with, so
// it belongs to construction only.
Gtk::Widget* PosOrderDetailsScreen::priceView() {
  auto* view = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  view->set_name("orderedItemPriceView");
  view->pack_start(*priceItemPairView("Subtotal", price(order_.cartSubtotal)), false, false);
  view->pack_start(
      *priceItemPairView("Discount", asDeduction(order_.discount.value_or(""), price(order_.discount))),
      false, false);
  // One row for each tax line, for example "Tax (VAT)"; an order without tax lines gets no tax
  // row.
  for (const TaxLines& tax : order_.taxLines.value_or(std::vector<TaxLines>{})) {
    view->pack_start(*priceItemPairView("Tax (" + tax.title.value_or("") + ")", price(tax.total)), false,
                     false);
  }
  const CurrencyFormat format = storedCurrencyFormat();
  if (std::optional<double> rounding = orderRounding(order_, format)) {
    // The row's label shows its text literally, so markup left in the stored symbol would appear
    // as written; it is reduced to plain text first.
    const std::string symbol = extractPlainText(format.symbol.value_or(""));
    view->pack_start(
        *priceItemPairView("Rounding",
                           roundingText(*rounding, amountWithSymbol(std::fabs(*rounding), symbol, format))),
        false, false);
  }
  view->pack_start(*priceItemPairView("Total", price(order_.orderFormattedTotal)), false, false);
  view->pack_start(*priceItemPairView("CASH", price(order_.cashPayHtml)), false, false);
  view->pack_start(*priceItemPairView("OTHER PAYMENT", price(order_.cardPayHtml)), false, false);
  view->pack_start(*priceItemPairView("Change", price(order_.balance)), false, false);
  // A null result means that the status may not be changed here, and the row is left out.
  if (Gtk::Widget* status = orderStatusWidget(order_.id.value_or(-1), order_.orderStatus.value_or(""))) {
    view->pack_start(*status, false, false, 6);
  }
  return view;
}

Gtk::Widget* PosOrderDetailsScreen::orderStatusWidget(std::int64_t, const std::string& statusText) {
  statuses_ = readSettingOrAbsent("Order details", "order statuses",
                                  [] { return appStoragePref().getOrderStatuses(); });
  bool permitted = readSettingOrAbsent(
      "Order details", "status permission", [] { return appStoragePref().isOrderStatusPermissionEnabled(); },
      true);
  // Leaving here keeps dropDown_ null and both keys empty, a state that showKey has to cope with.
  if (statuses_.entries.empty() || !permitted) return nullptr;
  // Set once, when the page opens: later redraws must not undo a change the server made.
  rememberedKey_ = getStatus(statusText, statuses_).value_or("");
  shownKey_ = rememberedKey_;

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name("orderStatusRow");
  auto* label = Gtk::make_managed<Gtk::Label>("Order Status");
  label->set_xalign(0);
  row->pack_start(*label, true, true);
  std::vector<std::pair<std::string, std::string>> entries = statuses_.entries;
  std::optional<std::string> shown;
  // An empty key is passed as "no selection", since it is not one of the entries.
  if (!shownKey_.empty()) shown = shownKey_;
  dropDown_ = Gtk::make_managed<AppDropDownField<std::string>>(
      shown, entries, [this](const std::string& key) { onStatusChosen(key); }, std::nullopt, std::nullopt);
  dropDown_->set_name("orderStatusDropDown");
  addClass(*dropDown_, "order-status-box");
  row->pack_end(*dropDown_, false, false);
  return row;
}

// Selects by position, so the combo's rows must stay in the order of statuses_.entries. With the
// keys a, b and c, "b" gives index 1; an unknown or empty key keeps -1, which clears the selection
// in GTK.
void PosOrderDetailsScreen::showKey(const std::string& key) {
  shownKey_ = key;
  if (!dropDown_) return;
  int index = -1;
  for (std::size_t i = 0; i < statuses_.entries.size(); ++i) {
    if (statuses_.entries[i].first == key) index = static_cast<int>(i);
  }
  // set_active emits the combo's change signal before it returns. The flag makes onStatusChosen
  // ignore that call; without it, setting the drop-down from code would be handled as a choice by
  // the user.
  settingDropDown_ = true;
  dropDown_->combo().set_active(index);
  settingDropDown_ = false;
}

// Handles a choice as a request, not as a change. If the order is at "a" and the user picks "b",
// the drop-down goes back to "a", the dialog asks, and only PosOrderStatusState later moves it to
// "b". Cancelling therefore needs no clean-up.
void PosOrderDetailsScreen::onStatusChosen(const std::string& key) {
  if (settingDropDown_) return;
  consoleLine("value: " + key + " and prevOrderStatus: " + rememberedKey_);
  // The drop-down keeps the shown key until the server answers.
  showKey(shownKey_);
  // Choosing the current status again asks nothing and sends nothing.
  if (key == rememberedKey_) return;
  std::int64_t orderId = order_.id.value_or(-1);
  std::string previous = rememberedKey_;
  // The dialog gets copies of the key, the id and the shared bloc instead of this page, so its
  // buttons do not depend on the page still existing.
  std::shared_ptr<PosOrderDetailsBloc> bloc = bloc_;
  spawn(showAppDialog(navigator_, "orderStatusDialog", true,
                      [bloc, orderId, key, previous](RouteContext& dialog) -> std::unique_ptr<Gtk::Widget> {
                        Navigator* navigator = &dialog.navigator();
                        return buildAppDialogCard(
                            {"orderStatusDialog", "Order Status", "Are you sure for order status change?",
                             DialogButton{"CANCEL", [navigator] { navigator->pop(); }},
                             DialogButton{"CHANGE",
                                          [navigator, bloc, orderId, key, previous] {
                                            // Closes the question before the event is added, so
                                            // that the states it leads to find the dialog already
                                            // dismissed.
                                            navigator->pop();
                                            bloc->add(PosOrderStatusChanged{orderId, key, previous});
                                          }},
                             0});
                      }));
}

void PosOrderDetailsScreen::openEmailDialog() {
  std::shared_ptr<PosOrderDetailsBloc> bloc = bloc_;
  // The same copy supplies the name and address shown in the dialog and the order sent with the
  // event, so what the user confirms is what is sent.
  OrdersData order = order_;
  spawn(showAppDialog(
      navigator_, "orderEmailDialog", false,
      [bloc, order](RouteContext& dialog) -> std::unique_ptr<Gtk::Widget> {
        auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        auto* question = Gtk::make_managed<Gtk::Label>("Do you want to send this order via mail to:");
        question->set_xalign(0);
        question->set_line_wrap(true);
        styleWidget(*question, "font-size: 20px;");
        lines->pack_start(*question, false, false);
        lines->pack_start(*boldLine("Customer Name : ", emailDialogName(order), "emailDialogName"), false,
                          false);
        lines->pack_start(*boldLine("Email : ", order.email.value_or(""), "emailDialogEmail"), false, false);
        Navigator* navigator = &dialog.navigator();
        return buildAppDialogCard(
            {"orderEmailDialog", "", "", DialogButton{"CANCEL", [navigator] { navigator->pop(); }},
             DialogButton{"SEND",
                          [navigator, bloc, order] {
                            navigator->pop();
                            bloc->add(PosOrderEmailEvent{order});
                          }},
             0},
            lines);
      }));
}

// An order with id 57 gives "#57 "; one without an id gives "#-1 ", the same fallback that the
// status event carries.
std::string PosOrderDetailsScreen::orderPrefix() const {
  return "#" + std::to_string(order_.id.value_or(-1)) + " ";
}

void PosOrderDetailsScreen::onState(const PosOrderDetailsStates& state) {
  // Runs for every state, so whatever follows the loading state, success or failure, also switches
  // the loader off.
  loader_.set(std::holds_alternative<PosOrderDetailLoading>(state));
  if (auto* loading = std::get_if<PosOrderDetailLoading>(&state)) {
    showNoticeAfterFrame(NoticeKind::Warning,
                         loading->statusChange ? orderPrefix() + loading->message : loading->message);
  } else if (auto* changed = std::get_if<PosOrderStatusState>(&state)) {
    // The new key must be remembered as well as shown: the next choice is compared with it, and a
    // later error returns to it.
    rememberedKey_ = changed->newKey;
    showKey(changed->newKey);
    showNoticeAfterFrame(NoticeKind::Success, orderPrefix() + "order status updated successfully.");
  } else if (auto* error = std::get_if<PosOrderDetailError>(&state)) {
    // Puts the drop-down back on the last accepted status. After a failed e-mail this changes
    // nothing, because shownKey_ already equals rememberedKey_.
    showKey(rememberedKey_);
    showNoticeAfterFrame(NoticeKind::Error,
                         error->statusChange ? orderPrefix() + error->message : error->message);
  } else if (std::holds_alternative<PosOrderEmailSendSuccess>(state)) {
    showNoticeAfterFrame(NoticeKind::Success, "Email Send Successfully.");
  }
}

RoutePage posOrderDetailsRoutePage(const RouteSettings& settings) {
  OrdersData order = requiredArgument<OrdersData>(settings, "an order");
  return pageWithController<PosOrderDetailsScreen, PosOrderDetailsBloc>(
      [] { return std::make_shared<PosOrderDetailsBloc>(); }, order);
}

}  // namespace till
