#pragma once
// What a page shows in place of its content: the empty-list picture and the shimmering
// placeholder cards.

#include <gtkmm.h>

namespace till {

// "No Data Found!!" under the empty-list picture (the dark one in the dark theme).
Gtk::Box* EmptyWidgets(const Gtk::Widget& context);
// The empty-list picture alone, of the theme in force at the context.
Gtk::Image* emptyListPicture(const Gtk::Widget& context);

// Six white cards under a shimmer that sweeps left to right every 1500 ms.
Gtk::Widget* shimmerLoading();

}  // namespace till
