#pragma once
// CartLinesScroller: the scrolling place of the cart's line rows (a CartLinesView). However
// low the window, it asks for room for three rows (all of them when there are fewer), so the
// page around it scrolls instead of squeezing the lines out of sight.

#include <gtkmm.h>

namespace till {

class CartLinesScroller : public Gtk::ScrolledWindow {
 public:
  static constexpr int kRowsShown = 3;

  CartLinesScroller();

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  // The height of three rows of the view inside, at that width (none: the natural width).
  int rowsHeight(int width) const;
};

}  // namespace till
