/*
 * A line of text goes through setText, shapeIn, place and draw in that order, each using what the
 * one before left. A new text drops the shape, and a new shape drops the cut layout, so place has
 * to follow before the next draw or the text appears uncut at its old position.
 */
#include "screens/pos_order_list_screen/widgets/drawn_text.h"

#include <algorithm>
#include <cmath>

namespace till {

bool DrawnText::setText(const std::string& text) {
  if (text == text_) return false;
  text_ = text;
  shape_.reset();
  cut_.reset();
  cutTo_ = -1;
  return true;
}

void DrawnText::shapeIn(PartStyles& styles, Gtk::Widget& labelPart) {
  if (shape_ && part_ == &labelPart && generation_ == styles.generation()) return;
  shape_ = styles.shape(labelPart, text_);
  part_ = &labelPart;
  generation_ = styles.generation();
  cut_.reset();
  cutTo_ = -1;
}

void DrawnText::place(const Gdk::Rectangle& box, float xalign) {
  box_ = box;
  if (!shape_) return;
  Pango::Rectangle logical = shape_->logical;
  if (logical.get_width() > box.get_width()) {
    // Only a text too long is laid out again, at the box's width.
    const int width = std::max(0, box.get_width());
    if (!cut_ || cutTo_ != width) {
      // The copy takes the width limit because other rows may be drawing the shared layout, which
      // has to stay uncut.
      cut_ = shape_->layout->copy();
      cut_->set_width(width * PANGO_SCALE);
      cutTo_ = width;
    }
    Pango::Rectangle ink;
    cut_->get_pixel_extents(ink, logical);
  } else {
    cut_.reset();
    cutTo_ = -1;
  }
  // A 40 pixel text in a 100 pixel box at x 10 with xalign 0.5 starts at 10 + 30 = 40.
  x_ = box.get_x() + static_cast<int>(std::floor(xalign * (box.get_width() - logical.get_width()))) -
       logical.get_x();
  y_ = box.get_y() + static_cast<int>(std::floor((box.get_height() - logical.get_height()) * 0.5)) -
       logical.get_y();
}

void DrawnText::draw(const Cairo::RefPtr<Cairo::Context>& cr,
                     const Glib::RefPtr<Gtk::StyleContext>& style) const {
  if (text_.empty() || !shape_) return;
  style->render_layout(cr, x_, y_, cut_ ? cut_ : shape_->layout);
}

}  // namespace till
