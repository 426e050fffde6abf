/*
 * Builds the cashier page and runs it on the states of the bloc. A press, a tab change or the
 * opening of the page becomes an event; the answering state is copied into fields, and redraw
 * hands those fields to the three views. closing_, asking_ and closed_ together decide whether a
 * press may send a close, while pendingRefreshes_ separates the answers to the page's own
 * refreshes from the end of a failed close. The views must exist before the first redraw, and the
 * page listens before it sends its first fetch.
 */
#include "screens/pos_counter_screen/views/pos_counter_screen.h"

#include <cmath>

#include "app_widgets/app_widgets.h"
#include "app_widgets/dialogs.h"
#include "helper/ZelmarTheme.h"
#include "helper/alert_message.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"

namespace till {
namespace {

// One index means the same tab here, in kTabTitles and in the constructor's pages array: 0 close,
// 1 today, 2 history. onTabChanged relies on that order too, so a reordering has to touch all of
// them.
constexpr const char* kTabNames[] = {"close", "today", "history"};
constexpr const char* kTabTitles[] = {"Close Counter", "Today Cash", "Sale History"};
// A flick faster than this (pixels per second), more sideways than up or down, turns the tab.
constexpr double kSwipeSpeed = 300;

}  // namespace

PosCounterScreen::PosCounterScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      bloc_(context.read<PosCounterBloc>()),
      navigator_(context.navigator()) {
  set_name("posCounterScreen");
  addClass(*this, "till-page");
  addCounterCss();
  pack_start(*commonAppBar("Cashier", *this), false, false);

  closeView_ = Gtk::make_managed<CloseCounterView>([this] { closeCounter(); });
  todayView_ = Gtk::make_managed<TodayCashView>();
  historyView_ = Gtk::make_managed<PosSaleHistoryView>();
  closePage_.add(*closeView_);
  closeLoader_.set_name("counterLoader");
  closeLoader_.add(*loaderCard());
  // Keeps show_all_children at the end of the constructor from showing the layer; setLoading alone
  // decides when it appears.
  closeLoader_.set_no_show_all(true);
  closePage_.add_overlay(closeLoader_);
  Gtk::Widget* pages[] = {&closePage_, todayView_, historyView_};
  for (int i = 0; i < 3; ++i) stack_.add(*pages[i], kTabNames[i], kTabTitles[i]);
  stack_.set_name("counterTabs");
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  stack_.set_transition_duration(150);
  switcher_.set_stack(stack_);
  switcher_.set_name("counterTabBar");
  switcher_.set_homogeneous(true);
  switcher_.set_halign(Gtk::ALIGN_FILL);
  addClass(switcher_, "counter-tabs");
  pack_start(switcher_, false, false);
  pack_start(stack_, true, true);

  // A horizontal swipe over the pages also changes the tab.
  swipe_ = Gtk::GestureSwipe::create(stack_);
  // In the bubble phase the widgets inside a page get the touch before this gesture does.
  swipe_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  swipe_->signal_swipe().connect(
      [this](double vx, double vy) { safeCall("Counter swipe", [&] { onSwipe(vx, vy); }); });
  // The fields are still empty here, so the views first draw without a drawer, orders or history.
  // This comes before show_all_children so that the widgets built now are shown with the rest.
  redraw();
  show_all_children();

  // Connected after the pages are added and shown, so the stack's own choice of its first page
  // does not arrive as a tab change.
  stack_.property_visible_child_name().signal_changed().connect(
      [this] { safeCall("Counter tab", [this] { onTabChanged(); }); });
  // The controller outlives the pages: a close of an earlier page may still run.
  if (std::holds_alternative<PosCounterLoading>(bloc_.state())) {
    // A Loading state found on entry counts as a close still running, which blocks a second one
    // from this page. The layer waits for a later turn of the loop: by then the page may be gone,
    // or a state may have cleared closing_, and in both cases it stays hidden.
    closing_ = true;
    post([alive = guard(), this] {
      if (alive.alive() && closing_) setLoading(true);
    });
  }
  states_ = bloc_.listen([this](const PosCounterStates& state) { onState(state); });
  // The figures are read only here: the cards keep them while the page is open.
  bloc_.add(FetchCounterDetailsEvent{});
}

int PosCounterScreen::selectedTab() const {
  std::string name = stack_.get_visible_child_name();
  for (int i = 0; i < 3; ++i) {
    if (name == kTabNames[i]) return i;
  }
  // Reached when the stack has no visible page yet; its name is then empty.
  return 0;
}

void PosCounterScreen::selectTab(int index) {
  // onSwipe relies on this check: a left swipe on tab 2 asks for tab 3 and nothing happens.
  if (index < 0 || index > 2) return;
  stack_.set_visible_child(kTabNames[index]);
}

void PosCounterScreen::onSwipe(double velocityX, double velocityY) {
  // With the limit at 300, a swipe of (-500, 100) on tab 0 opens tab 1, and (500, 100) on tab 1
  // goes back to tab 0. (400, 400) is ignored because the sideways part must be the larger one.
  if (loading_ || std::abs(velocityX) < kSwipeSpeed || std::abs(velocityX) <= std::abs(velocityY)) return;
  selectTab(selectedTab() + (velocityX < 0 ? 1 : -1));
}

void PosCounterScreen::onTabChanged() {
  int index = selectedTab();
  // The close tab asks for nothing, since its figures are read when the page opens; the other two
  // are read again at every visit.
  if (index == 0) return;
  consoleLine("here is the controller " + std::to_string(index));
  if (index == 1) {
    bloc_.add(FetchTodayOrderEvent{});
  } else {
    bloc_.add(FetchSaleHistoryEvent{});
  }
  dropRemarkFocus();
}

void PosCounterScreen::dropRemarkFocus() {
  Gtk::TextView* editor = closeView_->remark().textView();
  // Without this check the focus of some other widget would be taken away as well.
  if (!editor->has_focus()) return;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
}

void PosCounterScreen::closeCounter() {
  // One close at a time: a double click must not file two drawer records.
  if (closing_ || asking_ || closed_) return;
  if (pendingClose_ && pendingClose_->sameDrawer) {
    // The store may hold a close of this drawer already: the cashier decides.
    asking_ = true;
    // The answer may come after the page has been destroyed. The dialog is popped in either case,
    // and the guard is tested before any field is touched. Both answers clear asking_, or the
    // button would stay dead after Cancel.
    auto alive = guard();
    spawn(showAppDialog(navigator_, "closeAgainDialog", false, [this, alive](RouteContext& dialog) {
      Navigator* navigator = &dialog.navigator();
      auto answer = [this, alive, navigator](bool again) {
        navigator->pop();
        if (!alive.alive()) return;
        asking_ = false;
        if (again) sendClose();
      };
      return buildAppDialogCard({"closeAgainDialog", "Close Counter", kUnconfirmedClose,
                                 DialogButton{"Cancel", [answer] { answer(false); }},
                                 DialogButton{"OK", [answer] { answer(true); }}});
    }));
    return;
  }
  sendClose();
}

void PosCounterScreen::sendClose() {
  // Set before the event is sent, so a second press already returns early in closeCounter. The
  // remark is copied out before the field is cleared, or the event would carry an empty text.
  closing_ = true;
  dropRemarkFocus();
  std::string remark = closeView_->remark().text();
  closeView_->remark().setText("");
  bloc_.add(CloseCounterEvent{std::move(remark)});
}

void PosCounterScreen::setLoading(bool on) {
  // onState turns the layer off on nearly every state, so repeated calls must cost nothing. The
  // colour is worked out at each showing and follows the theme of that moment.
  if (on == loading_) return;
  loading_ = on;
  if (on) {
    const bool dark = isDark(*this);
    styleWidget(closeLoader_,
                "background-color: " + cssColor(themePalette(dark).card.withOpacity(0.1)) + ";");
    closeLoader_.show();
  } else {
    closeLoader_.hide();
  }
  // Neither clicks nor keys reach the tab under the layer.
  closeView_->set_sensitive(!on);
}

void PosCounterScreen::refresh() {
  // Counted before it is sent, so its answer cannot arrive uncounted and be taken for the end of a
  // close.
  ++pendingRefreshes_;
  bloc_.add(RefreshCounterEvent{});
}

void PosCounterScreen::redraw() {
  closeView_->setFigures(drawer_);
  todayView_->update(drawer_, orders_, kept_);
  historyView_->update(history_);
}

void PosCounterScreen::onState(const PosCounterStates& state) {
  if (std::holds_alternative<PosCounterLoading>(state)) {
    setLoading(true);
  } else if (auto* figures = std::get_if<PosCashDrawerSuccessState>(&state)) {
    setLoading(false);
    drawer_ = figures->drawer;
    pendingClose_ = figures->pendingClose;
    // A pending close of another drawer is kept but shows no warning, and closeCounter does not
    // ask about it.
    closeView_->setUnconfirmed(pendingClose_ && pendingClose_->sameDrawer);
    closed_ = figures->closed;
    closeView_->setCloseEnabled(!closed_);
    redraw();
    refresh();
  } else if (auto* today = std::get_if<PosCashDrawerTodayOrderState>(&state)) {
    setLoading(false);
    orders_ = today->orders;
    kept_ = today->kept;
    redraw();
    refresh();
  } else if (auto* history = std::get_if<PosCashDrawerSaleHistoryState>(&state)) {
    setLoading(false);
    history_ = history->history;
    redraw();
    refresh();
  } else if (std::holds_alternative<PosCashCounterCommonState>(state)) {
    setLoading(false);
    // With two refreshes open, the first two common states only bring the count from 2 to 0 and
    // closing_ stays set; a third one clears it and the button works again.
    if (pendingRefreshes_ > 0) {
      --pendingRefreshes_;
    } else {
      closing_ = false;  // a failed close ended (or a history read failed)
    }
  } else if (auto* unconfirmed = std::get_if<PosDrawerCloseUnconfirmed>(&state)) {
    // Neither closing_ nor the layer changes here; a later state has to end them.
    pendingClose_ = unconfirmed->pending;
    closeView_->setUnconfirmed(true);
  } else if (std::holds_alternative<PosDrawerClosedSuccess>(state)) {
    setLoading(false);
    closing_ = false;
    // Stays set until a figures state brings a new value, so further presses are ignored even
    // though closing_ is free again.
    closed_ = true;
    closeView_->setCloseEnabled(false);
    pendingClose_.reset();
    closeView_->setUnconfirmed(false);
    spawn(closedAfterFrame());
  }
}

Task<> PosCounterScreen::closedAfterFrame() {
  co_await afterFrame();
  AlertMessage::showSuccess("Drawer Closed Successfully!!!");
  // Goes through refresh like the others, so the common state it brings is counted.
  refresh();
}

RoutePage posCounterRoutePage(const RouteSettings&) {
  return RoutePage{{}, [](RouteContext& context) { return std::make_unique<PosCounterScreen>(context); }};
}

}  // namespace till
