/*
 * Shows a scrolling list of entries and sends each tap on its way. A tap goes through clickable()
 * to handleTap(), which picks a page, a resync dialog or the logout question by the entry's title.
 * Two rows differ: Reset unfolds its sub-entries in place, and App Theme carries a switch that
 * both changes the theme and follows it. A confirmed logout goes to the controller as an event,
 * and its states come back to onState(), which works the loader and shows an error.
 */
#include "screens/pos_more_screen/views/pos_more_screen_view.h"

#include "AppConstants/app_texts.h"
#include "AppConstants/route_names.h"
#include "app_widgets/app_widgets.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/async/safe_call.h"
#include "screens/pos_resync_app/views/resync_pos_data.h"

namespace till {
namespace {

// Where a .dark rule and a plain one set the same part, the .dark rule has one class more and
// wins. The open arrow is the exception: .more-arrow.open weighs the same as .dark .more-arrow and
// wins only by coming later, so keep that order or the arrow loses its primary colour in the dark
// theme.
constexpr const char* kMoreCss = R"css(.more-row { padding: 8px 16px; }
.more-icon-tile { background-color: @light_container; border-radius: 9px; padding: 5px; color: @black; }
.dark .more-icon-tile { background-color: @dark_container; color: @white; }
.more-title { font-size: 15px; font-weight: 500; }
.more-subtitle { font-weight: 400; }
.more-arrow { color: rgba(0,0,0,0.54); }
.dark .more-arrow { color: rgba(255,255,255,0.7); }
.more-arrow.open { color: @primary; }
.more-reset-box { background-color: @light_card; border-radius: 10px; box-shadow: 0 0 1px 4px rgba(0,0,0,0.10); margin: 5px 10px; }
.dark .more-reset-box { background-color: @dark_card; }
.more-reset-title { color: @black; }
.dark .more-reset-title { color: @white; }
switch.more-switch { min-height: 12px; min-width: 24px; font-size: 6px; }
switch.more-switch slider { min-width: 12px; min-height: 12px; background-image: none; background-color: @white; }
switch.more-switch:checked { background-color: @primary; }
.logout-dialog { background-color: @light_card; border-radius: 8px; }
.dark .logout-dialog { background-color: @dark_card; }
.logout-dialog .logout-title { font-size: 20px; }
.logout-dialog button { background: none; border: none; box-shadow: none; }
)css";

Gtk::Widget* iconTile(const std::string& asset) {
  auto* tile = Gtk::make_managed<Gtk::EventBox>();
  addClass(*tile, "more-icon-tile");
  auto* icon = Gtk::make_managed<TintedIcon>(asset, 25, 22);
  icon->set_margin_start(5);
  icon->set_margin_end(5);
  icon->set_margin_top(5);
  icon->set_margin_bottom(5);
  addClass(*icon, "more-icon");
  tile->add(*icon);
  // Without this the tile would stretch to the full height of a row whose title and subtitle take
  // two lines.
  tile->set_valign(Gtk::ALIGN_CENTER);
  return tile;
}

// titleClass is added beside the shared more-title class, so the sub-entries of Reset can take
// colours of their own. A missing title gives an empty label, a missing subtitle no second label
// at all.
Gtk::Widget* titles(const CustomModel& entry, const char* titleClass) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>(entry.title.value_or(""));
  title->set_xalign(0);
  addClass(*title, "more-title");
  addClass(*title, titleClass);
  column->pack_start(*title, false, false);
  if (entry.subtitle) {
    auto* subtitle = Gtk::make_managed<Gtk::Label>(*entry.subtitle);
    subtitle->set_xalign(0);
    addClass(*subtitle, "title-small");
    addClass(*subtitle, "more-subtitle");
    column->pack_start(*subtitle, false, false);
  }
  column->set_valign(Gtk::ALIGN_CENTER);
  return column;
}

// Returned as an image, not as a plain widget, because resetRow() swaps its icon when the
// sub-entries open or close.
Gtk::Image* arrow(const char* icon) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  addClass(*image, "more-arrow");
  return image;
}

// A row that reacts to a click of the primary button.
Gtk::EventBox* clickable(Gtk::Widget& content, std::function<void()> action, const std::string& name) {
  // A Gtk::Box has no window of its own to receive button events, so an event box takes them for
  // the whole row.
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_name(name);
  box->add(content);
  // Returning true for every button ends the event here, so no container above the row handles the
  // same release.
  box->signal_button_release_event().connect([action](GdkEventButton* event) {
    if (event->button == 1) safeCall("More entry", action);
    return true;
  });
  return box;
}

}  // namespace

PosMoreScreenView::PosMoreScreenView(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<PosMoreScreenBloc>()) {
  set_name("posMoreScreen");
  addClass(*this, "till-page");
  addScreenCss("more", kMoreCss);
  // The titles are keys as well as texts: the constructor looks for "Reset", entryRow() for "App
  // Theme" and handleTap() for the others, so a renamed title must be changed there too. The row
  // builders read the icon path without checking it, so an entry needs one.
  entries_ = {
      {"Printer", "Open and connect with your printers.", "assets/images/printer.png"},
      {"Counter", "Check your counter details and sales.", "assets/images/cashier.png"},
      {"Account", "Update your account details.", "assets/images/user-circle.png"},
      {"Customers", "Check and add your customers.", "assets/images/user-group.png"},
      {"Reset", "Reset and Resync your data.", "assets/images/reset.png"},
      {"App Theme", "Change your app themes.", "assets/images/moon.png"},
      {"Log Out", "Logout from your account.", "assets/images/logout_icon.png"},
  };

  pack_start(*commonAppBar("More", *this, {}, false, false), false, false);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const auto& entry : entries_) {
    list->pack_start(entry.title == "Reset" ? *resetRow(entry) : *entryRow(entry), false, false);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list);
  pack_start(*scroller, true, true);
  show_all_children();

  // The controller outlives the pages: take over what it is doing now.
  const PosMoreScreenStates& now = bloc_.state();
  // A logout begun on an earlier page may still be running, and its loading state was emitted
  // before this page listened. The loader is put up through post(), after construction, and the
  // guard skips it if the page is gone by then.
  if (std::holds_alternative<PosMoreScreenLoadingState>(now)) {
    post([guard = guard(), this] {
      if (guard.alive()) loader_.set(true);
    });
  } else if (std::holds_alternative<PosMoreScreenErrorState>(now)) {
    bloc_.reset();  // a notice of an earlier page is not shown again
  }
  // Listening starts after the reset above, so this page's handler is not called for a change the
  // page made itself.
  states_ = bloc_.listen([this](const PosMoreScreenStates& state) { onState(state); });
  // GTK raises this signal when the widget's style changes, so the switch also follows a theme
  // that was changed by other means than the switch itself.
  signal_style_updated().connect([this] { syncSwitch(); });
}

Gtk::Widget* PosMoreScreenView::entryRow(const CustomModel& entry) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  addClass(*row, "more-row");
  row->pack_start(*iconTile(*entry.iconPath), false, false);
  row->pack_start(*titles(entry, "more-entry-title"), true, true);
  // Copied for the click handler, which hands it to handleTap() as the key.
  std::string title = *entry.title;
  if (title == "App Theme") {
    row->pack_end(*themeSwitch(), false, false);
    // Only the switch acts.
    auto* box = Gtk::make_managed<Gtk::EventBox>();
    box->set_name("moreEntry App Theme");
    box->add(*row);
    return box;
  }
  row->pack_end(*arrow("go-next-symbolic"), false, false);
  return clickable(
      *row, [this, title] { handleTap(title); }, "moreEntry " + title);
}

// Builds a heading row above a revealer with the four resync entries. A click on the heading does
// not go to handleTap(): it flips the revealer, whose own flag is the only record of open or
// closed, and the arrow is set to match.
Gtk::Widget* PosMoreScreenView::resetRow(const CustomModel& entry) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  addClass(*row, "more-row");
  row->pack_start(*iconTile(*entry.iconPath), false, false);
  row->pack_start(*titles(entry, "more-entry-title"), true, true);
  auto* expand = arrow("pan-down-symbolic");
  expand->set_name("resetExpandArrow");
  row->pack_end(*expand, false, false);

  auto* revealer = Gtk::make_managed<Gtk::Revealer>();
  revealer->set_name("resetEntries");
  revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  addClass(*box, "more-reset-box");
  // Each label is also the key that handleTap() compares with its kResync constants; a label equal
  // to none of them would do nothing when tapped.
  for (const char* label : {"Resync All Pos", "Resync Products", "Resync Orders", "Resync Customer"}) {
    // With no subtitle, titles() gives the sub-entry a single line.
    CustomModel sub{label, std::nullopt, entry.iconPath};
    auto* subRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    addClass(*subRow, "more-row");
    subRow->pack_start(*iconTile(*entry.iconPath), false, false);
    subRow->pack_start(*titles(sub, "more-reset-title"), true, true);
    std::string title = label;
    box->pack_start(*clickable(
                        *subRow, [this, title] { handleTap(title); }, "moreEntry " + title),
                    false, false);
  }
  revealer->add(*box);

  column->pack_start(*clickable(
                         *row,
                         [revealer, expand] {
                           // get_reveal_child() tells where the slide is heading, not how far it
                           // has come, so a second click during the animation turns it round.
                           bool open = !revealer->get_reveal_child();
                           revealer->set_reveal_child(open);
                           expand->set_from_icon_name(open ? "pan-up-symbolic" : "pan-down-symbolic",
                                                      Gtk::ICON_SIZE_BUTTON);
                           if (open) {
                             expand->get_style_context()->add_class("open");
                           } else {
                             expand->get_style_context()->remove_class("open");
                           }
                         },
                         "moreEntry Reset"),
                     false, false);
  column->pack_start(*revealer, false, false);
  return column;
}

Gtk::Widget* PosMoreScreenView::themeSwitch() {
  switch_ = Gtk::make_managed<Gtk::Switch>();
  switch_->set_name("themeSwitch");
  addClass(*switch_, "more-switch");
  switch_->set_valign(Gtk::ALIGN_CENTER);
  // The signal comes for a click of the cashier and also for set_active() in syncSwitch().
  // syncing_ tells the two apart; without it, following the theme would dispatch another theme
  // change.
  switch_->property_active().signal_changed().connect([this] {
    if (syncing_) return;
    // The switch's new position is not passed on. Should it differ from the theme shown,
    // syncSwitch() corrects it at the next style update.
    safeCall("Theme switch", [this] { ZelmarTheme::dispatch(*this); });
  });
  return switch_;
}

// Sets the switch by the theme in force. With a dark theme and the switch off, dark is true and
// get_active() false, so the switch is turned on while syncing_ holds back the dispatch. The next
// style update finds both true and returns early.
void PosMoreScreenView::syncSwitch() {
  if (!switch_) return;
  bool dark = isDark(*this);
  if (switch_->get_active() == dark) return;
  // Following the theme is not a toggle.
  syncing_ = true;
  switch_->set_active(dark);
  // set_active() raises the change signal before it returns, so the flag can be cleared right
  // after it.
  syncing_ = false;
}

// Finds the target by the whole title, first among the pages, then among the resync labels, and
// last as the logout. "Customers" stops at the fourth pair and opens its page; "Log Out" passes
// both loops and opens the question. A title that matches nothing is ignored.
void PosMoreScreenView::handleTap(const std::string& title) {
  static const std::pair<const char*, std::string_view> pushed[] = {
      {"Printer", routes::kPosPrinterScreen},
      {"Counter", routes::kPosCounterScreen},
      {"Account", routes::kPosAccountDetailsScreen},
      {"Customers", routes::kPosCustomerScreen},
  };
  for (const auto& [entry, route] : pushed) {
    if (title == entry) {
      // This method is no coroutine and cannot await the push, so the task is spawned and its
      // result is not used.
      spawn(navigator_.push(std::string(route)));
      return;
    }
  }
  for (std::string_view label : {kResyncAllPos, kResyncCustomer, kResyncOrders, kResyncProducts}) {
    if (title == label) {
      spawn(showResyncPosData(navigator_, title));
      return;
    }
  }
  if (title == "Log Out") showLogoutConfirmation();
}

void PosMoreScreenView::showLogoutConfirmation() {
  // The dialog's buttons hold the controller, which lives for the whole run, and not this page, so
  // they do not depend on the page still being there.
  PosMoreScreenBloc* bloc = &bloc_;
  spawn(showAppDialog(navigator_, "logoutConfirmation", true,
                      [bloc](RouteContext& dialog) -> std::unique_ptr<Gtk::Widget> {
                        auto card = std::make_unique<Gtk::EventBox>();
                        card->set_name("logoutDialog");
                        addClass(*card, "logout-dialog");
                        auto* column = alertColumn();
                        auto* title = Gtk::make_managed<Gtk::Label>("Logout");
                        title->set_xalign(0);
                        addClass(*title, "body-large");
                        addClass(*title, "logout-title");
                        column->pack_start(*title, false, false);
                        auto* question = Gtk::make_managed<Gtk::Label>("Do you really want to logout?");
                        question->set_xalign(0);
                        addClass(*question, "body-large");
                        column->pack_start(*question, false, false, 10);
                        AlertButtons buttons = alertButtons("logoutCancel", "OKAY", "logoutOkay");
                        Navigator* navigator = &dialog.navigator();
                        buttons.cancel->signal_clicked().connect(
                            [navigator] { safeCall("Cancel", [navigator] { navigator->pop(); }); });
                        buttons.action->signal_clicked().connect([navigator, bloc] {
                          // The inner lambda has its own copies of both pointers, so bloc can
                          // still be used after pop(), even if that destroys the button and its
                          // handler.
                          safeCall("Logout", [navigator, bloc] {
                            // The dialog is closed before the event is added, so the loader that
                            // answers the loading state does not come up while the question is
                            // still the top route.
                            navigator->pop();
                            bloc->add(PosMoreScreenLogoutEvent{});
                          });
                        });
                        column->pack_start(*buttons.row, false, false, 8);
                        card->add(*column);
                        card->show_all_children();
                        return card;
                      }));
}

// Runs for each state the controller emits while this page listens. The initial state matches no
// branch, so a reset changes nothing on the page.
void PosMoreScreenView::onState(const PosMoreScreenStates& state) {
  if (std::holds_alternative<PosMoreScreenLoadingState>(state)) {
    loader_.set(true);
  } else if (auto* error = std::get_if<PosMoreScreenErrorState>(&state)) {
    loader_.set(false);
    // error points into the state passed in, so the message is handed over before the reset
    // replaces the controller's state. It is empty when the server gave no answer envelope.
    showErrorAfterFrame(error->message);
    // Puts the error away once it has been handed on, so that a More page opened later starts from
    // the initial state.
    bloc_.reset();
  } else if (std::holds_alternative<PosLogoutSuccessState>(state)) {
    // The controller ends the session itself; the page only takes its loader away.
    loader_.set(false);
  }
}

}  // namespace till
