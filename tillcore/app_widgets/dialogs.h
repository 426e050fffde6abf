#pragma once
// Dialogs: opening one over a navigator, the frame of a dialog that builds its own content,
// the parts of an alert with text buttons, and the card of a dialog whose actions are the
// shared button pair (a title, a message, what the caller adds, then the buttons).

#include <gtkmm.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace till {

// Shows the dialog over the navigator under the name given; a dismissible one closes on a
// click beside it or on Escape, with no result. The task ends when the dialog goes.
Task<std::any> showAppDialog(Navigator& navigator, std::string name, bool dismissible, PageBuilder build);

// Makes `card` a dialog's own card: named, styled by `styleClass`, `width` wide at least and
// centred over the page.
void setUpDialogCard(Gtk::Widget& card, const std::string& name, const char* styleClass, int width);
// The title at the card's start, styled by `styleClass`.
Gtk::Label* dialogHeading(const std::string& text, const char* styleClass);
// The line under a field that says what is wrong with it: hidden until the dialog shows it.
void setUpDialogError(Gtk::Label& error, const std::string& name, const char* styleClass);
// The field takes the focus once the dialog is drawn.
void focusWhenShown(Gtk::Widget& dialog, Gtk::Widget& field);

// An alert's column, set in from the card's edges.
Gtk::Box* alertColumn();
// The row of text buttons that ends an alert, at its end edge: "Cancel", then the action.
// The caller connects them and packs the row.
struct AlertButtons {
  Gtk::Box* row;
  Gtk::Button* cancel;
  Gtk::Button* action;
};
AlertButtons alertButtons(const std::string& cancelName, const std::string& actionText,
                          const std::string& actionName);

struct DialogButton {
  std::string text;
  std::function<void()> pressed;
};

struct AppDialogCard {
  std::string name;     // the card's widget name; its title and message are <name>Title, <name>Content
  std::string title;    // none when empty
  std::string message;  // none when empty
  std::optional<DialogButton> first;
  std::optional<DialogButton> second;
  int direction = 0;  // the button pair's: 0 a row, 1 a column
};

// The card, 320 wide at least; body, when given, goes between the message and the buttons.
std::unique_ptr<Gtk::Box> buildAppDialogCard(const AppDialogCard& card, Gtk::Widget* body = nullptr);

}  // namespace till
