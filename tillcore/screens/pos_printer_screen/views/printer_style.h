#pragma once
// The look the two printer screens share: the page's frame (the app bar over a column set in
// from the sides), the framed state boxes (green when a printer is held, orange when not), the
// outlined button, the badge and the state colours made readable on each theme's surface.

#include <gtkmm.h>

#include <string>

namespace till {

// Adds the printer screens' rules to the screens' style sheet (once).
void addPrinterCss();

// Names the page, gives it the pages' and the printer screens' style and packs the app bar
// with `title`.
void setUpPrinterPage(Gtk::Box& page, const std::string& name, const std::string& title);
// The page's column under the bar, 16 px in from every side, for the caller to pack.
Gtk::Box* printerPageBody(int spacing);

// The space between a frame's border and its content (an event box has no padding of its own).
void insetInFrame(Gtk::Widget& content);

}  // namespace till
