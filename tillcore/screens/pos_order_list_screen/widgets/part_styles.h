#pragma once
// PartStyles: the styles of the parts that the rows of a long list draw themselves (their
// texts, badges, icons and rules) instead of holding them as child widgets. Each part has a
// hidden stand-in (a label, an image, a box or a separator with the part's style classes)
// inside a hidden stand-in of the row, in the rows' own container: the style sheets give a part
// what they would give such a child widget there, and keep it current through a theme or a
// dark-mode change, and measure it as they would measure such a child. The stand-ins are made at
// first use; their row is never shown, so they take no layout and no drawing.

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace till {

class PartStyles {
 public:
  enum class Kind { label, image, box, separator };
  // One level of a part's place in the row: what the widget there would be, and its style
  // classes, separated by spaces.
  struct Level {
    Kind kind;
    std::string classes;
  };

  // The row's stand-in is an event box with `rowClasses` in `rows`. This object must end before
  // `rows` does; the stand-ins end with it.
  PartStyles(Gtk::Container& rows, const std::string& rowClasses);
  ~PartStyles();
  PartStyles(const PartStyles&) = delete;
  PartStyles& operator=(const PartStyles&) = delete;

  // The stand-in of the part at this place, the outermost level first ({box "order-chip"},
  // {label "body-small"}: a label in a chip box in the row). It lives as long as this object.
  Gtk::Widget& part(const std::vector<Level>& place);

  // The font of a label part, as its style gives it now.
  const Pango::FontDescription& font(Gtk::Widget& labelPart);

  // A text laid out on one line in a label part's font, shared by every row that shows it (the
  // same channel, status or date in many rows, an order shown again after a keystroke is taken
  // back), with its logical extents. A part keeps a bounded number of texts.
  struct Shape {
    Glib::RefPtr<Pango::Layout> layout;
    Pango::Rectangle logical;
  };
  std::shared_ptr<const Shape> shape(Gtk::Widget& labelPart, const std::string& text);
  // The width of an ellipsis alone in a label part's font: the least room its texts are cut to.
  int ellipsisWidth(Gtk::Widget& labelPart);
  // Counts the changes of the styles: a shape or font taken before a change is stale after it.
  unsigned generation() const { return generation_; }
  // The icon of that name and size as an image part shows it: in its colours, at the scale of
  // the widget it is drawn on. Null when the theme has neither it nor the missing-image icon.
  Cairo::RefPtr<Cairo::Surface> icon(Gtk::Widget& imagePart, const std::string& name, int size,
                                     Gtk::Widget& shownOn);
  // Draws such an icon centred in the box. Drawn on an X display, it is drawn from a copy kept
  // there, made at its first drawing: its picture is not sent again with each frame.
  void drawIcon(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& imagePart, const std::string& name,
                int size, Gtk::Widget& shownOn, const Gdk::Rectangle& box);

 private:
  void forget();

  Gtk::EventBox* row_ = nullptr;
  Gtk::Box* rowBox_ = nullptr;
  std::map<std::string, Gtk::Widget*> parts_;
  // What was taken from the styles, until they change.
  unsigned generation_ = 0;
  std::map<Gtk::Widget*, Pango::FontDescription> fonts_;
  std::map<Gtk::Widget*, std::unordered_map<std::string, std::shared_ptr<const Shape>>> shapes_;
  std::map<Gtk::Widget*, int> ellipsisWidths_;
  struct Icon {
    Cairo::RefPtr<Cairo::Surface> image;  // null: no icon
    Cairo::RefPtr<Cairo::Surface> held;   // its copy on the display it was last drawn on
  };
  // By part, name, size, scale and direction.
  using IconKey = std::tuple<const Gtk::Widget*, std::string, int, int, bool>;
  Icon& iconEntry(Gtk::Widget& imagePart, const std::string& name, int size, Gtk::Widget& shownOn);
  std::map<IconKey, Icon> icons_;
  sigc::connection changed_;
};

}  // namespace till
