#pragma once
// Ends a managed widget that a view drops or replaces: out of its parent and destroyed at once.
// Only taking it out of its parent is not enough: a widget that took input (a button pressed)
// keeps a reference held elsewhere in GTK, so a replaced row stayed alive with its buttons, one
// more each time. Destroying it makes every holder let go. Never for a widget whose own signal
// is running.

#include <gtkmm/widget.h>

namespace till {

inline void destroyWidget(Gtk::Widget& widget) { delete &widget; }

}  // namespace till
