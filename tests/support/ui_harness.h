#pragma once
// Driving real widgets under Xvfb: a window given X input focus (no window manager runs),
// widgets found by name or label, clicks and keys sent as real X events through XTest (so
// they pass through overlays and barriers as a user's would), the loop run until something
// holds, and screenshots for a person to look at.

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_env.h"

namespace till::test {

// Initialises GTK and gtkmm once per process; false when no display is there.
bool initGtk();

// A toplevel of the given size, shown at the screen's origin and holding the X focus.
class TestWindow {
 public:
  TestWindow(int width = 800, int height = 600);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  Gtk::Window& window() { return window_; }
  // Shows the window (after the content was added) and waits until it is mapped and focused.
  void showAndFocus();

 private:
  Gtk::Window window_;
};

// The first widget, depth first, with that name (set_name), internal children included.
Gtk::Widget* findByName(Gtk::Widget& root, std::string_view name);
std::vector<Gtk::Widget*> findAllByName(Gtk::Widget& root, std::string_view name);
// The first with that name that is visible, and so is every widget between it and root
// (none of them left unmapped by its container, as a stack's other pages are): parts kept
// for later use are not found.
Gtk::Widget* findShownByName(Gtk::Widget& root, std::string_view name);
// The first label or button whose text is the given text.
Gtk::Widget* findByText(Gtk::Widget& root, std::string_view text);
// The text of a label, a button or an entry.
std::string textOf(Gtk::Widget& widget);
// Mapped: on screen as far as GTK knows.
bool isShown(Gtk::Widget& widget);
// The names of the buttons shown in the widget that give screen readers no name: a button
// showing text is named by it, an icon-only one needs a name of its own.
std::vector<std::string> unnamedIconButtons(Gtk::Widget& widget);

// Handles whatever the X server has sent and GTK has pending, until things are quiet.
void settle();

// A real pointer click at the widget's centre (or at a point relative to its top left).
void click(Gtk::Widget& widget);
void clickAt(Gtk::Widget& widget, int x, int y);
// A real drag with button 1 held, from one point relative to the widget's top left to
// another (the widget stays where it is), in `steps` pointer moves; `afterStep` runs after
// each move has been handled.
void drag(Gtk::Widget& widget, int fromX, int fromY, int toX, int toY, int steps,
          const std::function<void()>& afterStep = {});
// Real mouse-wheel notches with the pointer over the widget's centre: down or up.
void wheel(Gtk::Widget& widget, bool down, int notches = 1);
// Real key presses: a key by its X keysym name ("Return", "Escape", "a"), and text.
void pressKey(std::string_view keysymName);
void typeText(std::string_view text);

// The X window id of a shown window.
unsigned long xidOf(Gtk::Window& window);

// Writes the window's current picture as a PNG.
void screenshot(Gtk::Window& window, const std::string& pngPath);

// Whether a widget has ended (its object gone), for checks that a view lets the widgets it
// replaced go. Watch while the widget is alive.
class EndWatch {
 public:
  explicit EndWatch(Gtk::Widget& widget);
  ~EndWatch();
  EndWatch(const EndWatch&) = delete;
  EndWatch& operator=(const EndWatch&) = delete;
  bool ended() const { return ended_; }

 private:
  static void onEnd(gpointer self, GObject*);
  GObject* object_;
  bool ended_ = false;
};

}  // namespace till::test
