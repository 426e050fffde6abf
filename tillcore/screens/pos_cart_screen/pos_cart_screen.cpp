/*
 * Builds the cart page and turns what the user does into controller events or direct changes of
 * the stored cart. Results come back as states through onState, which keeps the lines, summary and
 * customer they carry and redraws from those. The steppers and "Remove" bypass the controller:
 * they spawn a cart change and ask for a delayed reload that brings the page in line again. Pay
 * and Hold Cart share one check, run on a fresh read of the stored cart and not on the lines
 * shown. The widgets must be built before the page listens for states, because the handler uses
 * them directly.
 */
#include "screens/pos_cart_screen/pos_cart_screen.h"

#include <nlohmann/json.hpp>
#include <random>

#include "AppConstants/notify_topics.h"
#include "AppConstants/route_names.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "helper/route_arguments.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/installation_settings.h"
#include "platform/ui/destroy_widget.h"
#include "platform/ui/route_page.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"
#include "screens/pos_cart_screen/views/cart_dialogs.h"
#include "screens/pos_cart_screen/views/cart_item_view.h"
#include "screens/pos_cart_screen/views/cart_lines_scroller.h"
#include "screens/pos_cart_screen/views/cart_price_section_view.h"
#include "screens/pos_cart_screen/views/selected_customer_section.h"

namespace till {
namespace {

constexpr const char* kCartCss = R"css(.cart-grey { color: @text_grey; }
.cart-small-label { font-size: 12px; }
.cart-bold { font-weight: 700; }
.cart-grand { font-weight: 700; font-size: 18px; }
.cart-remove, .cart-remove label, .cart-remove image { color: @color_red; padding: 0; min-height: 0; }
.cart-primary-text, .cart-primary-text label { color: @primary; font-weight: 600; }
.cart-apply { background-image: none; background-color: @primary; color: @white; border: none; border-radius: 6px; margin: 4px; }
.cart-apply label { color: @white; font-weight: 600; }
.cart-coupon-box { background-color: @light_container; border-radius: 8px; padding: 2px 2px 2px 8px; }
.dark .cart-coupon-box { background-color: @dark_container; }
.cart-coupon-box entry { background: none; border: none; box-shadow: none; }
.dark .cart-coupon-box entry { color: @white; }
.cart-line { padding: 4px 0; }
.cart-line-name { font-weight: 600; }
)css";

// The engine is seeded once, on the first call, and later calls go on in the same sequence. It is
// shared static state without a lock, so keep the calls on one thread.
std::uint32_t randomNumber() {
  static std::mt19937 engine{std::random_device{}()};
  return engine();
}

// The settings are read again at each call. A failed read is logged and gives "", so the custom
// product is still added, only with an empty picture source.
std::string sampleImage() {
  try {
    return readInstallationSettings().sampleProductImage;
  } catch (const std::exception& e) {
    consoleLine(std::string("The sample product picture cannot be read: ") + e.what());
    return "";
  }
}

}  // namespace

// Widgets come first, then a first drawing with nothing loaded, then the subscriptions, and the
// first fetch last. Keep the fetch after the listener, or its states could be emitted with nobody
// to receive them.
PosCartScreen::PosCartScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      navigator_(context.navigator()),
      bloc_(context.read<PosCartScreenBloc>()),
      loader_(*this) {
  set_name("posCartScreen");
  addClass(*this, "till-page");
  addScreenCss("cart", kCartCss);

  auto* add =
      iconButton("addCustomProduct", "list-add-symbolic", "Add custom product", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  add->signal_clicked().connect(
      [this] { safeCall("Custom product", [this] { openCustomProductDialog(); }); });
  auto* clear = Gtk::make_managed<Gtk::Button>();
  clear->set_name("clearCart");
  clear->set_relief(Gtk::RELIEF_NONE);
  setAccessibleName(*clear, "Clear cart");
  clear->add(*Gtk::make_managed<TintedIcon>("assets/images/delete_icon.png", 24, 24));
  clear->signal_clicked().connect(
      [this] { safeCall("Clear cart", [this] { bloc_.add(ClearCartDataEvent{}); }); });
  pack_start(*commonAppBar("Cart", *this, {add, clear}), false, false);

  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  body_->set_name("cartBody");
  // A window too low for the body scrolls it (the lines keep room for three rows); the
  // totals stay fixed above the buttons, so the Grand Total and Pay are in view whatever the
  // window's height.
  auto* page = Gtk::make_managed<Gtk::ScrolledWindow>();
  page->set_name("cartPage");
  page->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  page->add(*body_);
  // GTK wraps a child that cannot scroll by itself in a viewport, so the direct child here is that
  // viewport and not body_; its default frame is removed.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(page->get_child()))
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  pack_start(*page, true, true);
  empty_ = EmptyWidgets(*this);
  empty_->set_vexpand(true);
  body_->pack_start(*empty_, true, true);
  filled_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  body_->pack_start(*filled_, true, true);
  customerSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  filled_->pack_start(*customerSlot_, false, false);
  count_ = Gtk::make_managed<Gtk::Label>();
  count_->set_name("cartCount");
  count_->set_xalign(0);
  count_->set_margin_start(16);
  count_->set_margin_top(6);
  count_->set_margin_bottom(6);
  addClass(*count_, "cart-bold");
  filled_->pack_start(*count_, false, false);
  CartItemActions lineActions;
  // The index is a position in lines_ at the time of the press. Both handlers check it against the
  // current size, as a reload may have shortened the list since the row was filled.
  lineActions.remove = [this](std::size_t i) { removeLine(i); };
  lineActions.increase = [this](std::size_t i) { changeQuantity(i, 1); };
  lineActions.decrease = [this](std::size_t i) { changeQuantity(i, -1); };
  auto* scroller = Gtk::make_managed<CartLinesScroller>();
  scroller->set_name("cartLines");
  linesView_ = Gtk::make_managed<CartLinesView>(*this, std::move(lineActions));
  scroller->add(*linesView_);
  filled_->pack_start(*scroller, true, true);

  totals_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  totals_->set_name("cartTotals");
  totals_->pack_start(*appDivider(*this, 12), false, false);

  PriceSectionActions actions;
  actions.applyCoupon = [this](const std::string& code) { bloc_.add(VerifyCouponEvent{code}); };
  actions.openDiscount = [this] { openDiscountDialog(); };
  actions.removeDiscount = [this] { bloc_.add(RemoveDiscountEvent{}); };
  actions.removeCoupon = [this] {
    // The pointer is tested because this callback is made before the section it belongs to exists.
    // The typed code is cleared at once, without waiting for the controller's answer.
    if (priceSection_) priceSection_->clearCoupon();
    bloc_.add(RemoveCouponEvent{});
  };
  // The section (and its coupon field) lives as long as the page, as the rest of the body.
  priceSection_ = Gtk::make_managed<CartProductPriceSectionView>(std::move(actions));
  totals_->pack_start(*priceSection_, false, false);
  totals_->pack_start(*appDivider(*this, 12), false, false);
  pack_start(*totals_, false, false);

  auto* buttons = BottomPairButtons(
      std::string("Hold Cart"), std::string("Pay"), [this] { holdCart(); }, [this] { pay(); }, 0);
  buttons->set_name("cartButtons");
  setFootMargins(*buttons);
  pack_start(*buttons, false, false);
  // Everything is shown once here, while show-all still reaches the three boxes. Afterwards they
  // are shut out of it, so a later show_all on a parent cannot reveal the empty and the filled
  // view together; from then on rebuild alone decides their visibility.
  show_all_children();
  // One of the two shows, by the lines.
  empty_->set_no_show_all(true);
  filled_->set_no_show_all(true);
  totals_->set_no_show_all(true);
  showCustomer();
  rebuild();

  states_ = bloc_.listen([this](const PosCartScreenStates& s) { onState(s); });
  customerUpdates_ = NotifyCenter::instance().subscribe(
      topics::kNotifyCustomerUpdate, [this](const std::any&) { bloc_.add(FetchDefaultCustomerEvent{}); });
  bloc_.add(FetchCartDetailsEvent{});
}

PosCartScreen::~PosCartScreen() = default;

void PosCartScreen::setLoading(bool on) {
  loading_ = on;
  loader_.set(on);
}

// No lines yet and an empty cart look the same: the empty view shows, and the list, count and
// totals are hidden. The early return leaves the hidden widgets with their former contents.
void PosCartScreen::rebuild() {
  const bool any = lines_ && !lines_->empty();
  empty_->set_visible(!any);
  filled_->set_visible(any);
  totals_->set_visible(any);
  if (!any) return;
  count_->set_text(std::to_string(lines_->size()) + " items");
  // The view keeps a pointer to this vector, not a copy, so after lines are added or replaced it
  // has to be told again here.
  linesView_->setLines(*lines_);
  // Without a summary the section keeps the figures it had.
  if (summary_) priceSection_->update(*summary_);
}

// The tile is rebuilt rather than updated. get_children returns its own list, so destroying
// children while looping over it does not disturb the loop.
void PosCartScreen::showCustomer() {
  for (Gtk::Widget* child : customerSlot_->get_children()) destroyWidget(*child);
  Gtk::Widget* tile = SelectedCustomerTile(
      customer_, [this] { spawn(navigator_.push(std::string(routes::kPosCustomerScreen))); });
  customerSlot_->pack_start(*tile, false, false);
  tile->show_all();
}

// Finished timers are dropped here, on the next request, so the list does not grow with every
// press. Pending ones are not cancelled: presses at 0 and 100 ms reload at about 300 and 400 ms,
// and the last reload follows the last change.
void PosCartScreen::reloadLater() {
  std::erase_if(reloads_, [](const Timer& t) { return !t.pending(); });
  reloads_.emplace_back(kCartReloadDelay, [this] { bloc_.add(FetchCartDetailsEvent{}); });
}

// A line without a quantity counts as 1, so "+" makes it 2 and "-" does nothing. The new count
// goes into lines_ before the store is told, which is why a second press builds on the first: 1,
// 2, 3, even before a reload.
void PosCartScreen::changeQuantity(std::size_t index, int by) {
  if (!lines_ || index >= lines_->size()) return;
  CartModel& line = (*lines_)[index];
  const std::int64_t shown = line.quantity.value_or(1);
  if (by < 0 && shown <= 1) return;  // "Remove" drops the line
  // The shown line changes: two quick presses raise the stored count by two.
  line.quantity = shown + by;
  spawn(addDataToCart(line));
  reloadLater();
}

// Only the stored cart changes here. The row stays in lines_ until the reload, so the indexes of
// the other rows hold until then.
void PosCartScreen::removeLine(std::size_t index) {
  if (!lines_ || index >= lines_->size()) return;
  spawn(removeItemFromCart(cartItemRef((*lines_)[index])));
  reloadLater();
}

// The customer is the one the page holds, while coupon and discount are read from the global data
// at the moment of the check. Each stop tells the user why.
bool PosCartScreen::mayCheckOut(const std::vector<CartModel>& stored) {
  GlobalData& data = GlobalData::data();
  switch (checkoutStop(customer_, stored, data.couponData(), data.currentDiscount())) {
    case CheckoutStop::noCustomer:
      AlertMessage::showError("Please Select Customer!!");
      return false;
    case CheckoutStop::emptyCart:
      AlertMessage::showError("Cart is empty!!");
      return false;
    case CheckoutStop::discountRemoved:
      AlertMessage::showWarning(kDiscountRemoved);
      // Removing the discount also ends this attempt, so the user sees the new total and has to
      // press the button again.
      bloc_.add(RemoveDiscountEvent{});
      return false;
    case CheckoutStop::none:
      return true;
  }
  return false;
}

// Asks the controller's current state and not loading_. The hold state counts as blocked because
// the page is then about to be replaced by the dashboard.
bool PosCartScreen::checkoutBlocked() const {
  const auto& state = bloc_.state();
  return std::holds_alternative<PosCartScreenLoadingState>(state) ||
         std::holds_alternative<PosHoldCartSuccessState>(state);
}

void PosCartScreen::pay() {
  if (checkoutBlocked()) {
    consoleLine("rightButtonCallback");
    return;
  }
  spawn(checkOut(false));
}

// Both buttons come through here; hold picks the note dialog instead of the payment page. While
// one read is under way, further presses of either button are dropped, so two quick presses cannot
// open the next page twice.
Task<> PosCartScreen::checkOut(bool hold) {
  if (checking_) co_return;
  checking_ = true;
  Guard alive = guard();
  std::optional<std::vector<CartModel>> stored;
  try {
    stored = co_await readCartLines();
  } catch (const std::exception& e) {
    consoleLine(std::string("The stored cart cannot be read: ") + e.what());
  }
  // The page may have been closed during the read, so no member may be touched before this test.
  // The flag is cleared right after it, ahead of the other exits; otherwise a failed read would
  // leave both buttons dead.
  if (!alive.alive()) co_return;
  checking_ = false;
  // An unset value means the read failed, which is kept apart from an empty vector: that one goes
  // on to mayCheckOut and gives "Cart is empty!!".
  if (!stored) {
    AlertMessage::showError("Something went wrong!!");
    co_return;
  }
  if (!mayCheckOut(*stored)) co_return;
  if (hold) {
    openHoldDialog();
  } else {
    spawn(navigator_.push(std::string(routes::kPosPaymentScreen)));
  }
}

void PosCartScreen::holdCart() {
  if (checkoutBlocked()) {
    consoleLine("leftButtonCallback");
    return;
  }
  spawn(checkOut(true));
}

// The text buffers belong to the page, so a cancelled dialog keeps what was typed. They are
// emptied only after a product is added; name and price are copies by then, so clearing cannot
// affect the event.
void PosCartScreen::openCustomProductDialog() {
  Guard alive = guard();
  spawn(showAppDialog(navigator_, "customProductDialog", false, [this, alive](RouteContext& dialog) {
    return customProductDialog(
        dialog, customName_, customPrice_, [this, alive](std::string name, std::string price) {
          if (!alive.alive()) return;
          bloc_.add(AddCustomProductEvent{customProductLine(name, price, sampleImage(), randomNumber)});
          customName_->set_text("");
          customPrice_->set_text("");
        });
  }));
}

// The fill colour is chosen from the theme at opening and does not follow a theme change while the
// dialog is open.
void PosCartScreen::openDiscountDialog() {
  Guard alive = guard();
  std::optional<Color> fill = isDark(*this) ? AppColors::darkContainerColor : AppColors::lightContainerColor;
  spawn(showAppDialog(navigator_, "discountDialog", true, [this, alive, fill](RouteContext& dialog) {
    return discountDialogBox(dialog, fill, [this, alive](std::string kind, std::string amount) {
      if (alive.alive()) bloc_.add(ApplyDiscountEvent{std::move(kind), std::move(amount)});
    });
  }));
}

void PosCartScreen::openHoldDialog() {
  Guard alive = guard();
  spawn(showAppDialog(navigator_, "holdCartAlert", true, [this, alive](RouteContext& dialog) {
    return ShowHoldCartAlert(dialog, [this, alive](std::string note) {
      if (alive.alive()) bloc_.add(HoldCartEvent{note});
    });
  }));
}

// The till:: prefix is needed: the bare name would find this member and call it again. The action
// is taken by value so that it lives in the coroutine across the wait.
Task<> PosCartScreen::afterFrame(std::function<void()> action) {
  co_await till::afterFrame();
  action();
}

// States also start further work: a loaded cart asks for the customer, whose answer redraws just
// the tile. A failure keeps the lines and figures held, so the last cart stays on screen.
void PosCartScreen::onState(const PosCartScreenStates& state) {
  consoleLine(std::string("PosCartScreen state: ") + stateName(state));
  if (std::holds_alternative<PosCartScreenLoadingState>(state)) {
    setLoading(true);
  } else if (auto* loaded = std::get_if<PosCartScreenSuccessState>(&state)) {
    setLoading(false);
    lines_ = loaded->lines;
    summary_ = loaded->summary;
    rebuild();
    bloc_.add(FetchDefaultCustomerEvent{});
  } else if (auto* found = std::get_if<PosDefaultCustomerSuccessState>(&state)) {
    setLoading(false);
    customer_ = found->customer;
    // Only the customer changed: the lines stay as they are.
    showCustomer();
    bloc_.reset();
  } else if (auto* custom = std::get_if<PosCartCustomProductSuccessState>(&state)) {
    setLoading(false);
    if (custom->line) {
      // A product may be added before any cart was loaded, so the list is created on demand.
      if (!lines_) lines_.emplace();
      lines_->push_back(*custom->line);
    }
    consoleLine("cart Data length: " + std::to_string(lines_ ? lines_->size() : 0));
    // When no summary came, the former figures stay until the reload requested below replaces
    // them.
    if (custom->summary) summary_ = custom->summary;
    rebuild();
    // A line stored whose cart could not be read back: the figures come with a reload.
    if (custom->line && !custom->summary) bloc_.add(FetchCartDetailsEvent{});
  } else if (auto* coupon = std::get_if<CouponVerifySuccessState>(&state)) {
    setLoading(false);
    summary_ = coupon->summary;
    rebuild();
    showNoticeAfterFrame(NoticeKind::Success, "Coupon Added Successfully.");
  } else if (auto* cleared = std::get_if<PosCartSuccessState>(&state)) {
    setLoading(false);
    // The text is copied because the action runs after this handler has returned, when the state
    // it came from may be gone. The same holds for the hold message below.
    std::string message = cleared->message;
    spawn(afterFrame([this, message] {
      AlertMessage::showSuccess(message);
      navigator_.pop();
    }));
  } else if (auto* held = std::get_if<PosHoldCartSuccessState>(&state)) {
    std::string message = held->message;
    spawn(afterFrame([this, message] {
      AlertMessage::showSuccess(message);
      RouteArguments arguments{{std::string(routes::kShowCounterAlert), false},
                               {std::string(routes::kTabIndex), 1}};
      spawn(navigator_.replace(std::string(routes::kPosDashboardScreen), arguments));
    }));
  } else if (auto* failed = std::get_if<PosCartScreenFailedState>(&state)) {
    setLoading(false);
    showErrorAfterFrame(failed->error);
  }
}

// Each opening of the route makes its own controller and repository, so no controller state
// carries over from an earlier visit.
RoutePage posCartRoutePage(const RouteSettings&) {
  return pageWithController<PosCartScreen, PosCartScreenBloc>(
      [] { return std::make_shared<PosCartScreenBloc>(std::make_shared<PosCartScreenRepoMain>()); });
}

}  // namespace till
