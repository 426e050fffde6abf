#pragma once
// Ends managed widgets that a view drops or replaces. Taking a managed widget out of its
// parent does not end it: nothing deletes it afterwards, and a widget that took input (a
// button pressed) is also held elsewhere in GTK, so every rebuild left the old rows alive.
// Deleting it destroys it and makes every holder let go.

#include <gtkmm/container.h>
#include <gtkmm/widget.h>

#include "platform/async/loop.h"

namespace till {

// At once. Never for a widget whose own signal is running.
inline void destroyWidget(Gtk::Widget& widget) { delete &widget; }

// Out of its parent at once and destroyed on a later step, so that it may be the widget whose
// signal is running (a click that rebuilds the list it stands in).
inline void destroyLater(Gtk::Widget& widget) {
  if (Gtk::Container* parent = widget.get_parent()) parent->remove(widget);
  Gtk::Widget* dropped = &widget;
  post([dropped] { delete dropped; });
}

// Every child of a slot that a view fills again.
inline void destroyChildren(Gtk::Container& slot) {
  for (Gtk::Widget* child : slot.get_children()) destroyLater(*child);
}

}  // namespace till
