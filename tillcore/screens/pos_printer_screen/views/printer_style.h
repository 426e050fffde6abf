#pragma once
// The look the two printer screens share: the framed state boxes (green when a printer is
// held, orange when not), the outlined button, the badge and the state colours made readable
// on each theme's surface.

#include <gtkmm.h>

namespace till {

// Adds the printer screens' rules to the screens' style sheet (once).
void addPrinterCss();

// The space between a frame's border and its content (an event box has no padding of its own).
void insetInFrame(Gtk::Widget& content);

}  // namespace till
