#include "screens/pos_order_list_screen/widgets/drawn_text.h"

#include <algorithm>
#include <cmath>

namespace till {

DrawnText::DrawnText(Gtk::Widget& owner) : owner_(owner), layout_(owner.create_pango_layout("")) {
  layout_->set_ellipsize(Pango::ELLIPSIZE_END);
  layout_->set_single_paragraph_mode(true);
}

bool DrawnText::setText(const std::string& text) {
  if (text == text_) return false;
  text_ = text;
  layout_->set_text(text_);
  if (cutTo_ >= 0) {
    layout_->set_width(-1);
    cutTo_ = -1;
  }
  naturalWidth_ = height_ = -1;
  return true;
}

void DrawnText::setFont(const Pango::FontDescription& font) {
  if (font == font_) return;
  font_ = font;
  layout_->set_font_description(font_);
  if (cutTo_ >= 0) {
    layout_->set_width(-1);
    cutTo_ = -1;
  }
  naturalWidth_ = height_ = ellipsisWidth_ = -1;
}

void DrawnText::contextChanged() {
  layout_->context_changed();
  if (cutTo_ >= 0) {
    layout_->set_width(-1);
    cutTo_ = -1;
  }
  naturalWidth_ = height_ = ellipsisWidth_ = -1;
}

void DrawnText::measure() {
  if (naturalWidth_ >= 0) return;
  if (cutTo_ >= 0) {
    layout_->set_width(-1);
    cutTo_ = -1;
  }
  Pango::Rectangle ink, logical;
  layout_->get_pixel_extents(ink, logical);
  naturalWidth_ = logical.get_width();
  height_ = logical.get_height();
}

int DrawnText::naturalWidth() {
  measure();
  return naturalWidth_;
}

int DrawnText::height() {
  measure();
  return height_;
}

int DrawnText::ellipsisWidth() {
  if (ellipsisWidth_ < 0) {
    Glib::RefPtr<Pango::Layout> ellipsis = owner_.create_pango_layout("\u2026");
    ellipsis->set_font_description(font_);
    int height = 0;
    ellipsis->get_pixel_size(ellipsisWidth_, height);
  }
  return ellipsisWidth_;
}

void DrawnText::place(const Gdk::Rectangle& box, float xalign) {
  measure();
  // Only a text too long is laid out again at the box's width: the others keep their layout.
  const int cutTo = naturalWidth_ > box.get_width() ? std::max(0, box.get_width()) : -1;
  if (cutTo != cutTo_) {
    layout_->set_width(cutTo < 0 ? -1 : cutTo * PANGO_SCALE);
    cutTo_ = cutTo;
  }
  box_ = box;
  Pango::Rectangle ink, logical;
  layout_->get_pixel_extents(ink, logical);
  x_ = box.get_x() + static_cast<int>(std::floor(xalign * (box.get_width() - logical.get_width()))) -
       logical.get_x();
  y_ = box.get_y() + static_cast<int>(std::floor((box.get_height() - logical.get_height()) * 0.5)) -
       logical.get_y();
}

void DrawnText::draw(const Cairo::RefPtr<Cairo::Context>& cr,
                     const Glib::RefPtr<Gtk::StyleContext>& style) const {
  if (text_.empty()) return;
  style->render_layout(cr, x_, y_, layout_);
}

}  // namespace till
