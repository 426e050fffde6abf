/*
 * Supplies the parts dialogs are built from and opens them through the navigator. A caller either
 * dresses its own card with the set-up helpers, the alert column and the button row, or fills an
 * AppDialogCard and gets a finished card back. The helpers keep no state: they change the widget
 * passed in or return managed widgets, which belong to the container they are packed into.
 */
#include "app_widgets/dialogs.h"

#include "AppConstants/app_sizes.h"
#include "app_widgets/screen_style.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"

namespace till {

// Not a coroutine itself: showModal is called at once and its own task is handed back, so the
// dialog does not wait for the caller to await.
Task<std::any> showAppDialog(Navigator& navigator, std::string name, bool dismissible, PageBuilder build) {
  ModalOptions options;
  options.kind = ModalKind::Dialog;
  options.barrierDismissible = dismissible;
  options.name = std::move(name);
  return navigator.showModal(std::move(build), std::move(options));
}

void setUpDialogCard(Gtk::Widget& card, const std::string& name, const char* styleClass, int width) {
  card.set_name(name);
  addClass(card, styleClass);
  // The width is a minimum and -1 leaves the height to the content, so wide content can still
  // stretch the card.
  card.set_size_request(width, -1);
  card.set_halign(Gtk::ALIGN_CENTER);
  card.set_valign(Gtk::ALIGN_CENTER);
}

Gtk::Label* dialogHeading(const std::string& text, const char* styleClass) {
  auto* heading = Gtk::make_managed<Gtk::Label>(text);
  heading->set_xalign(0);
  addClass(*heading, styleClass);
  return heading;
}

void setUpDialogError(Gtk::Label& error, const std::string& name, const char* styleClass) {
  error.set_name(name);
  error.set_xalign(0);
  addClass(error, styleClass);
  // A show_all on the dialog would otherwise reveal the line before there is an error; with this
  // set it takes an explicit show().
  error.set_no_show_all(true);
}

// The map handler holds only a reference to field, so field must live as long as dialog can still
// be mapped. Each new mapping moves the focus there again.
void focusWhenShown(Gtk::Widget& dialog, Gtk::Widget& field) {
  // The idle call is bound to the field itself, so a dialog closed before that turn takes
  // it with it instead of leaving a call on a destroyed field.
  dialog.signal_map().connect(
      [&field] { Glib::signal_idle().connect_once(sigc::mem_fun(field, &Gtk::Widget::grab_focus)); });
}

Gtk::Box* alertColumn() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(20);
  column->set_margin_bottom(12);
  return column;
}

AlertButtons alertButtons(const std::string& cancelName, const std::string& actionText,
                          const std::string& actionName) {
  AlertButtons buttons;
  buttons.row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons.row->set_halign(Gtk::ALIGN_END);
  buttons.cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  buttons.cancel->set_name(cancelName);
  addClass(*buttons.cancel, "title-small");
  // The cast drops the fraction: a text14() of 14.6 makes 16.6 and so 16px.
  styleWidget(*buttons.cancel,
              "font-size: " + std::to_string(static_cast<int>(AppSizes::size().text14() + 2)) +
                  "px; font-weight: 400;");
  buttons.action = Gtk::make_managed<Gtk::Button>(actionText);
  buttons.action->set_name(actionName);
  addClass(*buttons.action, "body-large");
  buttons.row->pack_start(*buttons.cancel, false, false);
  buttons.row->pack_start(*buttons.action, false, false);
  return buttons;
}

std::unique_ptr<Gtk::Box> buildAppDialogCard(const AppDialogCard& card, Gtk::Widget* body) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_name(card.name);
  box->set_border_width(20);
  box->set_size_request(320, -1);
  if (!card.title.empty()) {
    auto* title = Gtk::make_managed<Gtk::Label>(card.title);
    title->set_name(card.name + "Title");
    title->set_xalign(0);
    title->get_style_context()->add_class("title-large");
    box->pack_start(*title, false, false);
  }
  if (!card.message.empty()) {
    auto* content = Gtk::make_managed<Gtk::Label>(card.message);
    content->set_name(card.name + "Content");
    content->set_xalign(0);
    content->set_line_wrap(true);
    box->pack_start(*content, false, false);
  }
  if (body) box->pack_start(*body, false, false);
  auto text = [](const std::optional<DialogButton>& b) -> std::optional<std::string> {
    return b ? std::optional<std::string>(b->text) : std::nullopt;
  };
  // An absent button becomes no text and an empty function. With only first set to "OK", the pair
  // gets "OK" and nullopt, then first's handler and an empty one.
  auto action = [](const std::optional<DialogButton>& b) -> std::function<void()> {
    return b ? b->pressed : std::function<void()>();
  };
  if (card.first || card.second) {
    box->pack_start(*BottomPairButtons(text(card.first), text(card.second), action(card.first),
                                       action(card.second), card.direction),
                    false, false);
  }
  // Shows the caller's body along with the rest, except widgets marked no-show-all.
  box->show_all();
  return box;
}

}  // namespace till
