/*
 * Shows the held carts as cards and turns taps and typing into events for the bloc, whose states
 * come back through onState. Each relevant state updates the loading flag or the list, then
 * rebuild() draws the body anew from those two. Adding a cart takes several steps: the bloc
 * restores it or asks first whether the current cart may be replaced, then the page opens the cart
 * screen and sends the held cart's delete. A successful delete leads to a new fetch, which
 * refreshes the list.
 */
#include "screens/pos_hold_cart_screen/views/hold_cart_screen.h"

#include "AppConstants/notify_topics.h"
#include "AppConstants/route_names.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/app_text_field.h"
#include "helper/extensions.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {
namespace {

constexpr const char* kHoldCss =
    R"css(.hold-card { background-color: @light_card; border-radius: 10px; padding: 12px; margin: 6px 16px; box-shadow: 0 1px 4px rgba(0,0,0,0.15); }
.dark .hold-card { background-color: @dark_card; }
.hold-title { font-weight: 700; font-size: 16px; }
.hold-note { background-color: @light_container; border-radius: 8px; padding: 8px; }
.dark .hold-note { background-color: @dark_container; }
.hold-time { color: @text_grey; }
.hold-search entry { background-color: @light_container; border: none; box-shadow: none; }
.dark .hold-search entry { background-color: @dark_container; color: @white; }
)css";

// Keeps one badly formed time from stopping the whole page from being drawn.
std::string timeShown(const std::string& time) {
  try {
    return formatTime(time);
  } catch (const std::exception&) {
    return time;  // not "HH:mm:ss": shown as it came
  }
}

}  // namespace

// Builds one card and hands both callbacks to its buttons; the card itself knows nothing of the
// bloc. The widgets are managed, so the container they are packed into owns them.
Gtk::Widget* HoldCartListView(const HoldCart& cartData, std::function<void()> onAdd,
                              std::function<void()> onDelete) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_name("holdCartCard");
  addClass(*card, "hold-card");
  auto* title = Gtk::make_managed<Gtk::Label>("Hold Order");
  title->set_xalign(0);
  addClass(*title, "hold-title");
  card->pack_start(*title, false, false);
  // A missing header, date, time or note turns into empty text, so an incomplete held cart still
  // gets a card with working buttons.
  const HoldData header = cartData.holdData.value_or(HoldData{});
  auto* when =
      Gtk::make_managed<Gtk::Label>(header.date.value_or("") + ", " + timeShown(header.time.value_or("")));
  when->set_name("holdCartWhen");
  when->set_xalign(0);
  addClass(*when, "hold-time");
  card->pack_start(*when, false, false);
  auto* note = Gtk::make_managed<Gtk::Label>("Note:\n" + header.note.value_or(""));
  note->set_name("holdCartNote");
  note->set_xalign(0);
  note->set_line_wrap(true);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so these three
  // settings belong together.
  note->set_lines(5);
  note->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*note, "hold-note");
  card->pack_start(*note, false, false);
  // value_or returns a vector by value, and the loop keeps that copy alive until it ends. A cart
  // without lines simply gets no rows.
  for (const CartModel& line : cartData.cartData.value_or(std::vector<CartModel>{})) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("holdCartLine");
    auto* name = Gtk::make_managed<Gtk::Label>(line.name.value_or(""));
    name->set_xalign(0);
    name->set_line_wrap(true);
    row->pack_start(*name, true, true);
    row->pack_end(*Gtk::make_managed<Gtk::Label>(std::to_string(line.quantity.value_or(0))), false, false);
    card->pack_start(*row, false, false);
  }
  auto* buttons =
      BottomPairButtons(std::string("Add"), std::string("Delete"), std::move(onAdd), std::move(onDelete), 0);
  buttons->set_name("holdCartButtons");
  card->pack_start(*buttons, false, false, 4);
  return card;
}

HoldCartScreen::HoldCartScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<HoldCartBloc>()),
      loader_(*this) {
  set_name("holdCartScreen");
  addClass(*this, "till-page");
  addScreenCss("holdCarts", kHoldCss);
  pack_start(*commonAppBar("Hold Order", *this, {}, false, false), false, false);

  AppTextFieldOptions options;
  options.controller = searchText_;
  options.hintText = "Search order by note";
  options.borderRequired = false;
  options.prefix = Gtk::make_managed<TintedIcon>("assets/images/search_icon.png", 20, 20);
  // Each change of the text starts a search. Clearing the field searches for "", which brings back
  // the whole local copy.
  options.onChange = [this](const std::string& text) { bloc_.add(SearchHoldOrderEvent{text}); };
  auto* search = Gtk::make_managed<AppTextField>(false, options);
  search->set_name("holdCartSearch");
  search->set_margin_start(16);
  search->set_margin_end(16);
  search->set_margin_top(8);
  search_ = search;
  pack_start(*search, false, false);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pack_start(*body_, true, true);
  addClass(*search, "hold-search");
  // Must come before rebuild(), which hides the search field while the list is empty; showing all
  // children afterwards would bring it back.
  show_all_children();

  // Subscribed only after search_ and body_ are set, because the handler reaches rebuild(), which
  // uses both.
  states_ = bloc_.listen([this](const HoldCartStates& s) { onState(s); });
  // The page lives as long as its dashboard; the subscription ends with it.
  holdUpdates_ = NotifyCenter::instance().subscribe(
      topics::kNotifyHoldCartUpdate, [this](const std::any&) { bloc_.add(FetchHoldCartEvent{}); });
  rebuild();
  // Sent after listening has begun, so the page receives the states this fetch leads to.
  bloc_.add(FetchHoldCartEvent{});
}

// Call it before rebuild(), which reads isLoading_ to decide whether the empty placeholder may
// appear.
void HoldCartScreen::setLoading(bool on) {
  isLoading_ = on;
  loader_.set(on);
}

void HoldCartScreen::rebuild() {
  destroyChildren(*body_);
  // A search can't hide its own field: when nothing matches, the bloc emits no state and the list
  // stays as it was.
  search_->set_visible(!holdCartList_.empty());
  if (holdCartList_.empty()) {
    // While loading, an empty list leaves the body blank, so the page doesn't claim there are no
    // held carts before the answer is in.
    if (!isLoading_) body_->pack_start(*EmptyWidgets(*this), true, true);
    body_->show_all();
    return;
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name("holdCartList");
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_margin_bottom(12);
  for (std::size_t i = 0; i < holdCartList_.size(); ++i) {
    const HoldCartDataModel& entry = holdCartList_[i];
    HoldCart cart = entry.cartData.value_or(HoldCart{});
    // The buttons' closures take copies of the cart, id and position, because holdCartList_ may be
    // replaced while they exist.
    JsonValue id = entry.id;
    int position = static_cast<int>(i);
    column->pack_start(*HoldCartListView(
                           cart,
                           [this, cart, position, id] {
                             bloc_.add(AddDataToCartEvent{cart.cartData, position, id});
                           },
                           [this, id] { bloc_.add(DeleteHoldCartItemEvent{id}); }),
                       false, false);
  }
  scroller->add(*column);
  body_->pack_start(*scroller, true, true);
  body_->show_all();
}

void HoldCartScreen::onState(const HoldCartStates& state) {
  if (std::holds_alternative<HoldCartLoadingState>(state)) {
    // The list is kept, so carts already shown from the local copy stay visible while the server
    // is asked.
    setLoading(true);
    rebuild();
  } else if (auto* loaded = std::get_if<HoldCartSuccessState>(&state)) {
    setLoading(false);
    holdCartList_ = loaded->holdCartList;
    rebuild();
  } else if (std::holds_alternative<HoldCartInitialStates>(state)) {
    setLoading(false);
    rebuild();
  } else if (std::holds_alternative<HoldCartItemDeleteState>(state)) {
    setLoading(false);
    // The deleted card is not removed here; it disappears when the new fetch delivers its list.
    bloc_.add(FetchHoldCartEvent{});
  } else if (auto* added = std::get_if<HoldOrderAddedToCartState>(&state)) {
    setLoading(false);
    spawn(openCartThenDelete(*added));
  } else if (auto* question = std::get_if<HoldCartReplaceQuestionState>(&state)) {
    askToReplace(question->request);
  }
}

// Takes the state by value: the caller's pointer leads into the state being delivered, which need
// not outlive the first suspension.
Task<> HoldCartScreen::openCartThenDelete(HoldOrderAddedToCartState added) {
  co_await afterFrame();
  if (added.discountRemoved) AlertMessage::showWarning(kDiscountRemoved);
  // Started without being awaited, so the delete below doesn't depend on when the push completes.
  spawn(navigator_.push(std::string(routes::kPosCartScreen)));
  // By the held cart's id: the list may have changed since the tap.
  bloc_.add(DeleteHoldCartItemEvent{added.holdCartId});
}

// Asks in a dialog, and on "Replace" sends the same request again, now marked as agreed. "Cancel"
// only closes the dialog, leaving both the current and the held cart untouched.
void HoldCartScreen::askToReplace(AddDataToCartEvent request) {
  // The dialog's button may be pressed after this page is gone; the guard is checked before bloc_
  // is reached through this.
  Guard alive = guard();
  spawn(showAppDialog(navigator_, "replaceCartDialog", true, [this, alive, request](RouteContext& dialog) {
    // The buttons run after this builder has returned, so they keep the navigator's address, not
    // the context parameter.
    Navigator* navigator = &dialog.navigator();
    auto replace = [this, alive, request, navigator] {
      if (alive.alive()) {
        AddDataToCartEvent confirmed = request;
        // With the flag set, the bloc skips its check for existing lines; without it the same
        // question would come up again.
        confirmed.replaceConfirmed = true;
        bloc_.add(confirmed);
      }
      // Outside the guard's check, so the dialog closes even when the page no longer exists.
      navigator->pop();
    };
    return buildAppDialogCard({"replaceCartDialog", "", "Replace the current cart?",
                               DialogButton{"Cancel", [navigator] { navigator->pop(); }},
                               DialogButton{"Replace", replace}});
  }));
}

}  // namespace till
