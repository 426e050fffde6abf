#pragma once
// DrawnText: one line of text that a widget draws itself (a part of a list row), placed as a
// one-line label with an ellipsis would place it. Its layout is the part's shared shape of that
// text (PartStyles), laid out once however many rows show it; only a text cut to fit has a
// layout of its own. Drawing it again costs only the drawing.
//
// DrawnParts: what such a widget shows, part by part, for whoever reads it off the screen.

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "screens/pos_order_list_screen/widgets/part_styles.h"

namespace till {

class DrawnText {
 public:
  DrawnText() = default;
  DrawnText(const DrawnText&) = delete;
  DrawnText& operator=(const DrawnText&) = delete;

  // False when it shows that text already.
  bool setText(const std::string& text);
  const std::string& text() const { return text_; }
  // Shown in the style of that label part: its shape is taken again after a new text, another
  // part or a change of the styles.
  void shapeIn(PartStyles& styles, Gtk::Widget& labelPart);

  // On one line, uncut; 0 before it has a shape.
  int naturalWidth() const { return shape_ ? shape_->logical.get_width() : 0; }
  int height() const { return shape_ ? shape_->logical.get_height() : 0; }

  // In `box`, at `xalign` across and centred in height, cut with an ellipsis when it is wider
  // than the box.
  void place(const Gdk::Rectangle& box, float xalign);
  const Gdk::Rectangle& box() const { return box_; }
  // In the text colour and shadow of `style`.
  void draw(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gtk::StyleContext>& style) const;

 private:
  std::string text_;
  std::shared_ptr<const PartStyles::Shape> shape_;
  const Gtk::Widget* part_ = nullptr;
  unsigned generation_ = 0;
  Glib::RefPtr<Pango::Layout> cut_;  // the shape cut to cutTo_ pixels
  int cutTo_ = -1;
  Gdk::Rectangle box_;
  int x_ = 0;
  int y_ = 0;
};

struct DrawnPart {
  std::string name;
  std::string text;             // a text part's text
  std::string icon;             // an icon part's icon name
  Gdk::Rectangle area;          // in the widget's coordinates
  Pango::FontDescription font;  // a text part's font
};

class DrawnParts {
 public:
  // Where each part is as the widget shows it now.
  virtual std::vector<DrawnPart> drawnParts() = 0;

 protected:
  ~DrawnParts() = default;
};

}  // namespace till
