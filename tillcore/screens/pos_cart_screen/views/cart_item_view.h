#pragma once
// CartLinesView: the cart's lines, one row each (cart_line_row.h), in a layout as tall as the
// whole cart from the start. Every row has the height of the tallest a line can show, so only
// the rows in view, and a few around them, hold a widget (app_widgets/row_window.h): opening,
// scrolling and every cart change cost what is shown, whatever the cart's length.
//
// For new lines, a shown row whose line is unchanged stays as it is (moved up when lines
// before it went); only a row whose shown content changed is filled again. The rows alive
// stay within those shown plus a fixed margin; the rest are destroyed.

#include <gtkmm.h>

#include <cstddef>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "app_widgets/row_window.h"
#include "platform/async/lifetime.h"
#include "platform/ui/idle_once.h"
#include "screens/pos_cart_screen/views/cart_line_row.h"

namespace till {

class CartLinesView : public Gtk::Layout, public LifetimeOwner {
 public:
  // The context gives the pictures and steppers their theme.
  CartLinesView(const Gtk::Widget& context, CartItemActions actions);

  // The lines stay the caller's: they live, in place, until the next call (a change made in
  // place shows when a row is filled again).
  void setLines(const std::vector<CartModel>& lines);
  // The lines the view stands for.
  std::size_t rowCount() const { return lines_ ? lines_->size() : 0; }
  // The rows built for the lines in view (and the few around them).
  std::size_t builtCount() const { return rows_.size(); }
  // Every row alive: those showing a line, those kept for the next and the measuring one.
  std::size_t rowsAlive() const { return rows_.alive() + (probe_ ? 1 : 0); }
  // The row of that line, if it is in view (or near it).
  Gtk::Widget* row(std::size_t index) const { return rows_.at(index); }
  // The height of one row and its gap.
  int rowPitch() const { return pitch_; }
  // The height the first `rows` lines take (all, when fewer), at that width of the view
  // (none: its natural width).
  int heightOfRows(std::size_t rows, int width) const;

 protected:
  void on_map() override;

 private:
  void relayout();
  void measure();
  void resize();
  void place(bool refill);
  CartLineRow& makeRow();

  const Gtk::Widget& context_;
  CartItemActions actions_;
  const std::vector<CartModel>* lines_ = nullptr;
  bool dark_ = false;
  int width_ = 0;
  int rowWidth_ = 0;
  int rowHeight_ = 0;
  int pitch_ = 0;
  bool sized_ = false;
  bool stale_ = false;  // the lines changed under the shown rows
  // Rows put from inside the allocation would allocate again: the next idle turn does it.
  IdleOnce relayoutSoon_{"Cart lines layout", [this] { relayout(); }};
  RowWindow<CartLineRow> rows_;
  RowWindow<CartLineRow>::Hooks hooks_;
  // A row of the tallest content a line can show: it gives every row its height.
  CartLineRow* probe_ = nullptr;
  CartModel probeLine_;
};

}  // namespace till
