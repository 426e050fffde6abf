/*
 * Runs the payment step of a sale. Controller states arrive in onState, which stores what they
 * carry in the screen's fields, and rebuild() makes the body anew from those fields, so no widget
 * but the summary card keeps state between rebuilds. A tile leads through tender() to the
 * tendering screen and back with the chosen method; a pay button leads through processPayment() to
 * the controller and, on success, to finishSale(). Two flags guard the flow: loading_ follows the
 * overlay, while ordering_ holds from the pay click until the create fails.
 */
#include "screens/pos_payment_details_screen/views/pos_payment_screen.h"

#include "AppConstants/notify_topics.h"
#include "AppConstants/route_names.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/route_arguments.h"
#include "platform/console.h"
#include "platform/json_text.h"
#include "platform/ui/destroy_widget.h"
#include "platform/ui/route_page.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"
#include "screens/pos_payment_details_screen/views/payment_list_view.h"
#include "screens/pos_payment_details_screen/views/payment_price_details_view.h"

namespace till {

PosPaymentScreen::PosPaymentScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<PosPaymentBloc>()),
      loader_(*this) {
  set_name("posPaymentScreen");
  addClass(*this, "till-page");
  addCheckoutCss();
  pack_start(*commonAppBar("Select Payment Method", *this), false, false);
  // The body calls back into rebuild(), which uses both body_ and card_, so the card is created
  // before the children are shown.
  body_ = Gtk::manage(new CheckoutBody([this] { rebuild(); }));
  body_->set_name("paymentBody");
  pack_start(*body_, true, true);
  card_ = std::make_unique<PaymentPriceDetailsView>();
  show_all_children();
  rebuild();

  // Listening starts after the first rebuild, when the body and card that onState works on exist,
  // and before the first event is added, so that no answer to it is missed.
  states_ = bloc_.listen([this](const PosPaymentScreenStates& s) { onState(s); });
  customerUpdates_ = NotifyCenter::instance().subscribe(
      topics::kNotifyCustomerUpdate, [this](const std::any&) { bloc_.add(FetchCustomerDetails{}); });
  bloc_.add(FetchCartDetails{});
  // The methods are asked for 1000 ms after the cart. Until they arrive methods_ is unset, and
  // rebuild() shows the shimmer in their place only while loading_ is on.
  methodsTimer_ = Timer(kPaymentMethodsDelay, [this] { bloc_.add(FetchPaymentMethods{}); });
}

// The route's controller resets the breakdown when it goes with the screen.
PosPaymentScreen::~PosPaymentScreen() = default;

bool PosPaymentScreen::wide() const { return body_->wide(); }

// Sets the flag and the overlay together. It doesn't redraw: the flag also decides on the shimmer
// in rebuild(), so callers set it first and rebuild afterwards.
void PosPaymentScreen::setLoading(bool on) {
  loading_ = on;
  loader_.set(on);
}

void PosPaymentScreen::rebuild() {
  // The focus has to be read here, while the old button still exists; destroyChildren below ends
  // it, and payButton_ is cleared first so that it never points to a destroyed widget.
  const bool payFocused = focusPay_ || (payButton_ && payButton_->has_focus());
  payButton_ = nullptr;
  // The card belongs to card_, not to the body. It is taken out of the old layout before that is
  // destroyed, or it would go down with it and lose its item toggle.
  detachFromParent(*card_);
  destroyChildren(*body_);
  card_->update(lines_, figures_);
  const bool ready = isReadyToPay(figures_, selected_, lines_);
  // Methods already loaded win over the loading state, so a later load keeps the tiles on screen
  // instead of swapping them for the shimmer. With neither, the result is null and the callers
  // pack nothing.
  auto methodsView = [this]() -> Gtk::Widget* {
    if (methods_ && !methods_->empty())
      return PaymentListView(*methods_,
                             [this](std::vector<PaymentData> list) { selectMethods(std::move(list)); });
    if (loading_) return shimmerLoading();
    return nullptr;
  };

  if (!body_->wide()) {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    content->pack_start(*appDivider(*this, 1), false, false);
    content->pack_start(*checkoutCustomerTile(customer_, navigator_), false, false);
    content->pack_start(*card_, false, false);
    content->pack_start(*checkoutHeading("Select Payment Method"), false, false);
    if (Gtk::Widget* view = methodsView()) content->pack_start(*view, false, false);
    Gtk::Widget* bottom = nullptr;
    if (ready) {
      auto* pay = appElevatedButton([this] { processPayment(); }, "Pay");
      pay->set_name("payButton");
      payButton_ = pay;
      bottom = pay;
    }
    body_->pack_start(*narrowCheckout(*content, bottom), true, true);
  } else {
    Gtk::Widget* left = checkoutSummaryColumn(*checkoutCustomerTile(customer_, navigator_), *card_);
    auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    auto* title = checkoutHeading("Payment Methods");
    right->pack_start(*title, false, false);
    auto* line = Gtk::make_managed<Gtk::Label>("Choose a tender option to collect funds from customer");
    line->set_xalign(0);
    line->set_line_wrap(true);
    addClass(*line, "checkout-muted");
    right->pack_start(*line, false, false);
    if (Gtk::Widget* view = methodsView()) right->pack_start(*view, false, false);
    if (ready) {
      auto* complete = appElevatedButton([this] { processPayment(); }, "COMPLETE ORDER & PLACE SALE");
      complete->set_name("completeOrderButton");
      payButton_ = complete;
      auto* check = Gtk::make_managed<Gtk::Image>();
      check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
      complete->set_image(*check);
      complete->set_always_show_image(true);
      complete->set_margin_top(8);
      right->pack_start(*complete, false, false);
    } else {
      // Stands where the button would be until the sale is ready to pay. The narrow layout has no
      // such note and passes a null bottom instead.
      auto* note = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      note->set_name("tenderNote");
      addClass(*note, "pay-note");
      auto* info = Gtk::make_managed<Gtk::Image>();
      info->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
      note->pack_start(*info, false, false);
      auto* text = Gtk::make_managed<Gtk::Label>("Tap Cash or Other Payments to enter tendered amount.");
      text->set_xalign(0);
      text->set_line_wrap(true);
      note->pack_start(*text, true, true);
      note->set_margin_top(8);
      right->pack_start(*note, false, false);
    }
    body_->pack_start(*wideCheckout(*left, *right), true, true);
  }
  body_->show_all();
  // Focus is given only after show_all, since a hidden button can't take it. focusPay_ is cleared
  // only when there is a button: if the rebuild after a confirmed tender still works with the old
  // figures and isn't ready, the request waits for the rebuild that follows the new cart state.
  if (payFocused && payButton_) {
    payButton_->grab_focus();
    focusPay_ = false;
  }
}

void PosPaymentScreen::selectMethods(std::vector<PaymentData> methods) { spawn(tender(std::move(methods))); }

Task<> PosPaymentScreen::tender(std::vector<PaymentData> methods) {
  // Cash alone leaves nothing to choose, so it is selected before the tendering screen opens and
  // stays selected even if that screen returns no method. Another tender keeps the earlier
  // selection until a result arrives.
  if (methods.size() == 1 && methods.front().paymentSlug == "cash") {
    selected_ = methods.front();
    rebuild();
  }
  // Waits until the tendering screen closes. The cart is then read again with or without a result,
  // because amounts typed there go into the shared breakdown before any confirmation. The pointer
  // form of any_cast gives null for an empty or different result instead of throwing.
  std::any result = co_await navigator_.push(std::string(routes::kPosTransactionScreen), methods);
  bloc_.add(FetchCartDetails{});
  if (const auto* chosen = std::any_cast<PaymentData>(&result)) {
    selected_ = *chosen;
    // The tender was confirmed: the next step is paying.
    focusPay_ = true;
    rebuild();
  }
}

void PosPaymentScreen::processPayment() {
  // The flag is set before the first state comes back, so a second click in the same
  // frame, or a later state clearing the overlay, starts no second order.
  if (loading_ || ordering_) return;
  ordering_ = true;
  bloc_.add(PayOrderEvent{selected_});
}

// The arguments are taken by value because the coroutine outlives the state that onState passes
// them from. One notice is shown at most: with both unconfirmed and a notice set, only the
// unconfirmed warning appears.
Task<> PosPaymentScreen::finishSale(std::optional<OrdersData> order, std::optional<OfflineOrderModel> offline,
                                    bool unconfirmed, std::optional<std::string> notice) {
  co_await afterFrame();
  if (unconfirmed) {
    AlertMessage::showWarning(kUnconfirmedOrder);
  } else if (notice) {
    AlertMessage::showWarning(*notice);
  } else {
    AlertMessage::showSuccess("Order Created Successfully!!");
  }
  co_await delay(kConfirmationDelay);
  // Both keys are put in for each sale, even when the order or the offline order is empty.
  RouteArguments arguments{{std::string(routes::kOrderModel), order},
                           {std::string(routes::kOfflineOrderModel), offline}};
  spawn(navigator_.replace(std::string(routes::kPosOrderConfirmationPage), arguments));
}

void PosPaymentScreen::onState(const PosPaymentScreenStates& state) {
  if (auto* cart = std::get_if<FetchCartSuccessState>(&state)) {
    lines_ = cart->lines;
    figures_ = cart->figures;
    setLoading(false);
    rebuild();
    // The customer is read after each successful cart read, so a return from tendering refreshes
    // both.
    bloc_.add(FetchCustomerDetails{});
  } else if (std::holds_alternative<PaymentLoadingState>(state)) {
    setLoading(true);
    rebuild();
  } else if (auto* done = std::get_if<PaymentSuccessState>(&state)) {
    // The overlay stays on and ordering_ stays set through the 1200 ms of finishSale, so the pay
    // buttons can't start another order before the page is replaced.
    setLoading(true);
    spawn(finishSale(done->order, done->offlineOrder, done->unconfirmed, done->notice));
  } else if (auto* found = std::get_if<FetchDefaultCustomerState>(&state)) {
    customer_ = found->customer;
    rebuild();
  } else if (auto* failed = std::get_if<PaymentErrorState>(&state)) {
    setLoading(false);
    // Only the error that ends the create lets the pay buttons work again.
    if (ordering_ && !bloc_.creatingOrder()) ordering_ = false;
    rebuild();
    showErrorAfterFrame(failed->message);
  } else if (auto* methods = std::get_if<FetchPaymentSuccessStates>(&state)) {
    methods_ = methods->methods;
    setLoading(false);
    rebuild();
    bloc_.reset();
  }
}

RoutePage posPaymentRoutePage(const RouteSettings&) {
  return pageWithController<PosPaymentScreen, PosPaymentBloc>(
      [] { return std::make_shared<PosPaymentBloc>(std::make_shared<PosPaymentRepositoryMain>()); });
}

}  // namespace till
