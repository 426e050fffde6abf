#include "screens/pos_cart_screen/views/cart_lines_scroller.h"

#include <algorithm>

namespace till {

CartLinesScroller::CartLinesScroller() { set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC); }

void CartLinesScroller::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::ScrolledWindow::get_preferred_height_vfunc(minimum, natural);
  minimum = std::max(minimum, rowsHeight(-1));
  natural = std::max(natural, minimum);
}

void CartLinesScroller::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::ScrolledWindow::get_preferred_height_for_width_vfunc(width, minimum, natural);
  minimum = std::max(minimum, rowsHeight(width));
  natural = std::max(natural, minimum);
}

int CartLinesScroller::rowsHeight(int width) const {
  // The rows stand in a column, straight inside or in the viewport made for it.
  const Gtk::Widget* content = get_child();
  if (const auto* viewport = dynamic_cast<const Gtk::Viewport*>(content)) content = viewport->get_child();
  const auto* column = dynamic_cast<const Gtk::Box*>(content);
  if (!column) return 0;
  int columnWidth = width;
  if (columnWidth > 0) columnWidth -= column->get_margin_start() + column->get_margin_end();
  int height = 0, rows = 0;
  for (const Gtk::Widget* row : const_cast<Gtk::Box*>(column)->get_children()) {
    if (rows == kRowsShown) break;
    if (!row->get_visible()) continue;
    int rowMinimum = 0, rowNatural = 0;
    if (columnWidth > 0) {
      row->get_preferred_height_for_width(columnWidth, rowMinimum, rowNatural);
    } else {
      row->get_preferred_height(rowMinimum, rowNatural);
    }
    height += rowNatural + row->get_margin_top() + row->get_margin_bottom();
    ++rows;
  }
  if (rows == 0) return 0;
  return height + column->get_spacing() * (rows - 1) + column->get_margin_top() + column->get_margin_bottom();
}

}  // namespace till
