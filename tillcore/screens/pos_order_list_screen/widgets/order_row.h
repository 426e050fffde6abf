#pragma once
// OrderRow: a row of the order list, the card of narrow windows or the table row of wide ones
// (filled by OrderListTile or OfflineOrderTile, order_list_tile.h). A row is one widget that draws its parts
// itself, each where the child widgets of such a card or row would be and in the style the style sheets give
// them (PartStyles): a list of rows costs one widget per row in GTK's layout and drawing, and a
// new text costs its own layout once, not the row's size nor anything above it.
//
// What the parts' hidden stand-ins do not see, so a rule written for them does nothing:
//   - a state of the row: the stand-ins are never shown, hovered, pressed or focused, and do
//     not take the row's own classes ("selected"); only the row's background and frame follow
//     them;
//   - a part's margins (but the rule's), its min-width and min-height, and icon sizes: the
//     gaps, rooms and icon sizes are the row's own (order_row.cpp, orderColumns);
//   - anything but one line: a text is never wrapped nor marked up, and is cut with an
//     ellipsis where its room ends.
// Of a part's style the row takes: a text's font, colour and shadow; a chip's or a badge's
// background, frame, padding and border; an icon's colours; the rule's margins.

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "screens/pos_order_list_screen/widgets/drawn_text.h"
#include "screens/pos_order_list_screen/widgets/order_list_tile.h"
#include "screens/pos_order_list_screen/widgets/part_styles.h"

namespace till {

// The style classes of the rows of each form: the styles of their parts come from them.
inline constexpr const char* kOrderTableRowClass = "order-table-row";
inline constexpr const char* kOrderCardClass = "order-card";

// Tapping a row calls onTap with the row. A row shows one order and is given another in place
// (the list keeps a few rows and moves them as the view moves); selected marks the last opened
// one. In a list every row has one size: a row given its size (setFixedSize) answers a size
// request without measuring what it shows.
class OrderRow : public Gtk::EventBox, public DrawnParts {
 public:
  // `styles` are those of rows of this form in this row's container, and outlive the row.
  OrderRow(bool wide, PartStyles& styles, std::function<void(const OrderRow&)> onTap);
  void fill(const OrderRowTexts& texts);
  void setSelected(bool selected);
  bool wide() const { return wide_; }
  // The row's whole width and height in the list, its margins within.
  void setFixedSize(int width, int height);
  // The height the row takes at that whole width, as it shows now.
  int measuredHeight(int width);
  // Where its list last put it (-1: not yet).
  int placedAt() const { return placedAt_; }
  void setPlacedAt(int y) { placedAt_ = y; }

  // The texts as drawn ("orderTitle", "orderCustomer", "orderDate", "orderChannel", "orderTotal",
  // "orderStatus") and the icons ("leadIcon", "clockIcon"; in the table row "channelIcon" and
  // "arrowIcon").
  std::vector<DrawnPart> drawnParts() override;

  // The room a part's style puts around its text: its padding and border.
  struct Frame {
    int left, right, top, bottom;
  };

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_style_updated() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // A part's stand-in in the row's styles.
  using Level = PartStyles::Level;
  Gtk::Widget& part(std::vector<Level> place) { return styles_.part(place); }
  // The texts' shapes in their parts' styles as they are now.
  void takeShapes();
  static Frame frameOf(Gtk::Widget& part);
  int contentHeight();
  // Where each part goes at the row's size.
  void arrange();
  void arrangeWide(int width, int height);
  void arrangeNarrow(int width);
  void changed();

  const bool wide_;
  PartStyles& styles_;
  std::function<void(const OrderRow&)> onTap_;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  int placedAt_ = -1;
  bool selected_ = false;
  bool arranged_ = false;

  DrawnText title_;
  DrawnText customer_;
  DrawnText date_;
  DrawnText channel_;
  DrawnText total_;
  DrawnText badge_;
  std::string leadIcon_;
  std::string channelIcon_;
  // The stand-ins of the parts whose classes change with the order.
  Gtk::Widget* leadPart_ = nullptr;
  Gtk::Widget* chipPart_ = nullptr;     // the chip: a box in the table row, the channel's label in the card
  Gtk::Widget* channelPart_ = nullptr;  // the channel's label
  Gtk::Widget* channelIconPart_ = nullptr;
  Gtk::Widget* badgePart_ = nullptr;
  std::string chipClass_;
  std::string badgeClass_;
  std::string leadClass_;
  // The stand-ins of the others.
  Gtk::Widget* titlePart_;
  Gtk::Widget* customerPart_;
  Gtk::Widget* datePart_;
  Gtk::Widget* totalPart_;
  Gtk::Widget* plainIconPart_;
  Gtk::Widget* separatorPart_ = nullptr;

  // Where the parts are, in the row's coordinates.
  Gdk::Rectangle leadBox_, clockBox_, channelIconBox_, arrowBox_, chipBox_, badgeBox_, separatorBox_;
};

}  // namespace till
