/*
 * Overrides both of GTK's height queries to raise the base answer to the height the view inside
 * gives for its first rows.
 */
#include "screens/pos_cart_screen/views/cart_lines_scroller.h"

#include <algorithm>

#include "screens/pos_cart_screen/views/cart_item_view.h"

namespace till {

CartLinesScroller::CartLinesScroller() { set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC); }

void CartLinesScroller::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::ScrolledWindow::get_preferred_height_vfunc(minimum, natural);
  minimum = std::max(minimum, rowsHeight(-1));
  // Raised after the minimum, since GTK expects a natural size no smaller than it.
  natural = std::max(natural, minimum);
}

void CartLinesScroller::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::ScrolledWindow::get_preferred_height_for_width_vfunc(width, minimum, natural);
  minimum = std::max(minimum, rowsHeight(width));
  natural = std::max(natural, minimum);
}

int CartLinesScroller::rowsHeight(int width) const {
  // With no child, or one of another type, 0 leaves the base height as it was.
  const auto* view = dynamic_cast<const CartLinesView*>(get_child());
  return view ? view->heightOfRows(kRowsShown, width) : 0;
}

}  // namespace till
