/*
 * Builds the tender page and keeps its widgets in step with the controller's states. On opening it
 * asks for the customer; the customer state triggers the cart request, and the cart state brings
 * the lines and figures that the price card and the amount entry show. Settled amounts go to the
 * controller as events and come back as new figures, while a counter of amounts under way drives
 * the loader and blocks confirming. rebuild() lays out afresh for narrow or wide, moving the
 * long-lived widgets over instead of recreating them. confirm() flushes an unsettled amount,
 * checks for a refusal, then pops the route with the chosen method.
 */
#include "screens/pos_payment_transaction/views/payment_transaction_screen.h"

#include "AppConstants/notify_topics.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/route_arguments.h"
#include "platform/console.h"
#include "platform/ui/destroy_widget.h"
#include "platform/ui/route_page.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"
#include "screens/pos_payment_details_screen/views/payment_price_details_view.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"
#include "screens/pos_payment_transaction/views/other_payment_methods.h"
#include "screens/pos_payment_transaction/views/payment_collection_view.h"

namespace till {
// The order matters: the card, the amount entry and the remark must exist before the first
// rebuild(), which uses them unchecked, and the state listener is in place before the first event
// is added, so that its answer is not missed.
PaymentTransactionScreen::PaymentTransactionScreen(RouteContext& context, std::vector<PaymentData> methods)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<PaymentTransactionBloc>()),
      methods_(std::move(methods)),
      loader_(*this) {
  set_name("paymentTransactionScreen");
  addClass(*this, "till-page");
  addCheckoutCss();
  const bool cash = isCashTender(methods_);
  pack_start(*commonAppBar(cash ? "Cash Payment" : "Other Payments", *this), false, false);
  body_ = Gtk::manage(new CheckoutBody([this] { rebuild(); }));
  body_->set_name("transactionBody");
  pack_start(*body_, true, true);

  card_ = std::make_unique<PaymentPriceDetailsView>();
  collection_ = std::make_unique<PaymentCollectionView>(
      [this](std::string text) { onAmountChanged(std::move(text)); }, [this] { confirm(); });
  // For a cash tender gateways_ stays null, and rebuild() tests for that wherever it places the
  // widget.
  if (!cash) {
    gateways_ = std::make_unique<OtherPaymentMethods>(
        methods_, [this](const PaymentData& method) { selected_ = method; });
  }
  remark_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  remark_->set_name("remarkField");
  addClass(*remark_, "tender-remark");
  // GTK 3's text view has no placeholder of its own, so a label laid over it serves as one.
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Two to four lines.
  scroller->set_min_content_height(44);
  scroller->set_max_content_height(88);
  // Lets the remark grow with its text from 44 to 88 pixels; past that it scrolls.
  scroller->set_propagate_natural_height(true);
  remarkText_ = Gtk::make_managed<Gtk::TextView>();
  remarkText_->set_name("remarkText");
  remarkText_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab and Shift+Tab move the focus on, as in every other field.
  remarkText_->set_accepts_tab(false);
  scroller->add(*remarkText_);
  overlay->add(*scroller);
  auto* hint = Gtk::make_managed<Gtk::Label>("Add order note or customer remarks...");
  hint->set_name("remarkHint");
  hint->set_halign(Gtk::ALIGN_START);
  hint->set_valign(Gtk::ALIGN_START);
  hint->set_margin_start(4);
  addClass(*hint, "checkout-muted");
  overlay->add_overlay(*hint);
  // Clicks on the hint reach the text view underneath, so it can still take the focus there.
  overlay->set_overlay_pass_through(*hint, true);
  remarkText_->get_buffer()->signal_changed().connect(
      [this, hint] { hint->set_visible(remarkText_->get_buffer()->size() == 0); });
  remark_->pack_start(*overlay, true, true);
  remark_->show_all();

  // The size test also keeps front() away from an empty list, which the route passes when it got
  // no argument. The card lookup below runs only if nothing is selected yet, and when it finds
  // nothing either, selected_ stays empty until a gateway is picked.
  if (methods_.size() == 1 && methods_.front().paymentSlug == "cash") selected_ = methods_.front();
  if (!selected_) selected_ = fixedCardMethod(methods_);
  show_all_children();
  rebuild();

  states_ = bloc_.listen([this](const PaymentTransactionStates& s) { onState(s); });
  // A customer change elsewhere restarts the same chain as opening the page: customer, rebuild,
  // then cart lines and figures.
  customerUpdates_ = NotifyCenter::instance().subscribe(
      topics::kNotifyCustomerUpdate,
      [this](const std::any&) { bloc_.add(payment_transaction::FetchDefaultCustomerEvent{}); });
  bloc_.add(payment_transaction::FetchDefaultCustomerEvent{});
}

// The kept widgets go with their members, taking themselves out of the layout.
PaymentTransactionScreen::~PaymentTransactionScreen() = default;

bool PaymentTransactionScreen::wide() const { return body_->wide(); }

// Makes a new button on each call, because rebuild() destroys the previous one along with the old
// layout.
Gtk::Widget* PaymentTransactionScreen::confirmButton(bool withIcon) {
  auto* button = appElevatedButton([this] { confirm(); }, "CONFIRM ORDER");
  button->set_name("confirmOrderButton");
  if (withIcon) {
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    button->set_image(*check);
    // Without this, GTK's settings may hide an image on a button that also has a label.
    button->set_always_show_image(true);
  }
  return button;
}

// Replaces the whole layout from the current fields, so it can run at any point after
// construction, with or without a customer or cart lines.
void PaymentTransactionScreen::rebuild() {
  // The kept widgets must leave the old layout before destroyChildren() runs; otherwise they would
  // be destroyed with it while the unique_ptr members still own them.
  for (Gtk::Widget* kept :
       std::initializer_list<Gtk::Widget*>{card_.get(), collection_.get(), gateways_.get(), remark_.get()})
    if (kept) detachFromParent(*kept);
  destroyChildren(*body_);
  card_->update(lines_, figures_);
  collection_->refresh(figures_.remaining);
  if (!body_->wide()) {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    content->pack_start(*appDivider(*this, 1), false, false);
    content->pack_start(*checkoutCustomerTile(customer_, navigator_), false, false);
    content->pack_start(*card_, false, false);
    if (gateways_) content->pack_start(*gateways_, false, false);
    content->pack_start(*collection_, false, false);
    content->pack_start(*remark_, false, false);
    body_->pack_start(*narrowCheckout(*content, confirmButton(false)), true, true);
  } else {
    Gtk::Widget* left = checkoutSummaryColumn(*checkoutCustomerTile(customer_, navigator_), *card_);
    auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    if (gateways_) right->pack_start(*gateways_, false, false);
    right->pack_start(*collection_, false, false);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    heading->pack_start(*Gtk::make_managed<TintedIcon>("assets/images/note_icon.png", 20, 20), false, false);
    auto* title = Gtk::make_managed<Gtk::Label>("Customer Remark");
    addClass(*title, "checkout-heading");
    heading->pack_start(*title, false, false);
    heading->set_margin_top(8);
    right->pack_start(*heading, false, false);
    right->pack_start(*remark_, false, false);
    Gtk::Widget* button = confirmButton(true);
    button->set_margin_top(8);
    right->pack_start(*button, false, false);
    body_->pack_start(*wideCheckout(*left, *right), true, true);
  }
  // Freshly made GTK 3 widgets start hidden, so each new layout has to be shown.
  body_->show_all();
}

// Updates the two widgets in place, without a new layout, so the amount field is not taken out of
// the window while the cashier types.
void PaymentTransactionScreen::refreshFigures() {
  card_->update(lines_, figures_);
  collection_->refresh(figures_.remaining);
}

// Each call raises the count by one, and each applied state marked as waited lowers it by one.
// With two amounts under way the count is 2; the first answer makes it 1 and the loader stays, the
// second makes it 0 and the loader goes.
void PaymentTransactionScreen::onAmountChanged(std::string text) {
  consoleLine("entered Amount " + text);
  ++applying_;
  loader_.set(true);
  bloc_.add(payment_transaction::ApplyTenderEvent{methods_, std::move(text)});
}

void PaymentTransactionScreen::confirm() {
  if (applying()) return;
  // A change still settling is applied now, so the breakdown holds what the field shows.
  if (std::optional<std::string> pending = collection_->takePending()) {
    consoleLine("entered Amount " + *pending);
    // This event carries true as its third argument and, unlike onAmountChanged(), leaves the
    // counter and the loader alone.
    bloc_.add(payment_transaction::ApplyTenderEvent{methods_, *pending, true});
  }
  // Must come after the flush above, since it judges the process-wide breakdown. A refusal keeps
  // the page open with the flushed amount already handed over.
  if (std::optional<std::string> refusal =
          confirmRefusal(GlobalData::data().paymentDetails(), selected_, methods_)) {
    AlertMessage::showError(*refusal);
    return;
  }
  bloc_.add(payment_transaction::ConfirmTenderEvent{remarkText_->get_buffer()->get_text()});
  // The result is an empty std::any when no method is selected, so whoever awaits the route has to
  // test it before casting.
  navigator_.pop(selected_ ? std::any(*selected_) : std::any());
}

// Loading takes two steps: the customer state asks for the cart, and the cart state fills in lines
// and figures. Applied amounts change only the figures and so skip the rebuild.
void PaymentTransactionScreen::onState(const PaymentTransactionStates& state) {
  if (auto* found = std::get_if<FetchCustomerState>(&state)) {
    customer_ = found->customer;
    rebuild();
    bloc_.add(payment_transaction::FetchCartDetailsEvents{});
  } else if (auto* cart = std::get_if<FetchCartDetailsState>(&state)) {
    lines_ = cart->lines;
    figures_ = cart->figures;
    rebuild();
    bloc_.reset();
  } else if (auto* applied = std::get_if<TenderAppliedState>(&state)) {
    figures_ = applied->figures;
    // Only waited answers count down. The test for a positive count keeps it from going below
    // zero, and the loader goes off just when the last amount arrives.
    if (applied->waited && applying_ > 0 && --applying_ == 0) loader_.set(false);
    refreshFigures();
  } else if (auto* failed = std::get_if<TransactionErrorState>(&state)) {
    // An error with no text is passed over: no message bar and no reset.
    if (!failed->message.empty()) {
      AlertMessage::showError(failed->message);
      bloc_.reset();
    }
  }
}

RoutePage posTransactionRoutePage(const RouteSettings& settings) {
  // A missing argument becomes an empty list, so the page still opens.
  std::vector<PaymentData> methods =
      optionalArgument<std::vector<PaymentData>>(settings, "a list of payment methods")
          .value_or(std::vector<PaymentData>{});
  return pageWithController<PaymentTransactionScreen, PaymentTransactionBloc>(
      [] {
        return std::make_shared<PaymentTransactionBloc>(std::make_shared<TransactionScreenRepositoryImpl>());
      },
      methods);
}

}  // namespace till
