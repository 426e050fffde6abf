#pragma once
// The theme on screen: the style sheet of ZelmarTheme loaded for the window, the dark mark,
// one widget's own style rules, and the name a screen reader says for a widget that shows
// only an icon.

#include <gtkmm.h>

#include <string>

#include "helper/ZelmarTheme.h"

namespace till {

// The style class on the app's root container while the dark theme is in force.
inline constexpr const char* kDarkClass = "dark";

// True when the theme in force at the widget is the dark one: the widget or one of its
// ancestors carries the dark class.
bool isDark(const Gtk::Widget& widget);

// Loads a theme onto the screen (replacing the earlier one) and marks the root for isDark.
class ThemeStyle {
 public:
  ThemeStyle();
  ~ThemeStyle();
  ThemeStyle(const ThemeStyle&) = delete;
  ThemeStyle& operator=(const ThemeStyle&) = delete;
  void apply(Gtk::Widget& root, bool dark);

 private:
  Glib::RefPtr<Gtk::CssProvider> provider_;
};

// Gives one widget its own style rules ("background-color: ...;"), replacing earlier ones.
void styleWidget(Gtk::Widget& widget, const std::string& declarations);

// What assistive tools read for a button that shows only an icon ("Increase quantity").
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

}  // namespace till
