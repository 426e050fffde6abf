#pragma once
// Dialogs: opening one over a navigator, and the card of a dialog whose actions are the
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
