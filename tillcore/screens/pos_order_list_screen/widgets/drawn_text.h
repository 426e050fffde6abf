#pragma once
// DrawnText: one line of text that a widget draws itself (a part of a list row), placed as a
// one-line label with an ellipsis would place it. Its layout is made once and laid out again
// only when its text, font or width changes; drawing it again costs only the drawing.
//
// DrawnParts: what such a widget shows, part by part, for whoever reads it off the screen.

#include <gtkmm.h>

#include <string>
#include <vector>

namespace till {

class DrawnText {
 public:
  explicit DrawnText(Gtk::Widget& owner);
  DrawnText(const DrawnText&) = delete;
  DrawnText& operator=(const DrawnText&) = delete;

  // False when it shows that text already.
  bool setText(const std::string& text);
  const std::string& text() const { return text_; }
  // A font equal to the one it has changes nothing.
  void setFont(const Pango::FontDescription& font);
  const Pango::FontDescription& font() const { return font_; }
  // The owner's Pango context changed (its fonts, the resolution): laid out again.
  void contextChanged();

  // On one line, uncut.
  int naturalWidth();
  int height();
  // The width of an ellipsis alone, the least room the text is cut to.
  int ellipsisWidth();

  // In `box`, at `xalign` across and centred in height, cut with an ellipsis when it is wider
  // than the box.
  void place(const Gdk::Rectangle& box, float xalign);
  const Gdk::Rectangle& box() const { return box_; }
  // In the text colour and shadow of `style`.
  void draw(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gtk::StyleContext>& style) const;

 private:
  void measure();

  Gtk::Widget& owner_;
  Glib::RefPtr<Pango::Layout> layout_;
  std::string text_;
  Pango::FontDescription font_;
  int naturalWidth_ = -1;  // -1: not measured since the last change
  int height_ = -1;
  int ellipsisWidth_ = -1;
  int cutTo_ = -1;  // the width it is cut to; -1: whole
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
