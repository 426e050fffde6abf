#include "screens/pos_order_list_screen/widgets/order_row.h"

#include <algorithm>
#include <vector>

#include "helper/theme_style.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

using Kind = PartStyles::Kind;

// The room inside the row (an event box draws no padding: it is the content's margin); across a
// table row, the table's columns give it (orderColumns).
constexpr int kWideEnd = 10;
constexpr int kCardInner = 12;
constexpr int kCardSide = 16, kCardEnd = 5;  // the card's own margins in the list

constexpr int kLeadIcon = 24;
constexpr int kSmallIcon = 14;
constexpr int kArrowIcon = 16;
constexpr int kTitleGap = 2;   // between the title and the customer
constexpr int kTopGap = 10;    // the card's top line: icon, titles, badge
constexpr int kCardGap = 8;    // the card's lines and rule
constexpr int kBottomGap = 4;  // the card's bottom line: clock, date, chip, total
constexpr int kChipGap = 4;    // the chip's icon and text; the chip's and the total's margins

// Negative when the part is taller or wider than its room: it then sticks out on both sides
// instead of being pushed to one end.
int centred(int room, int size) { return (room - size) / 2; }

// A box's share of the room beyond the children's least: the one short of its natural size by
// the least is served first, each up to its natural size.
struct Want {
  // The callers set minimum and natural; size is the result, and shareOut() overwrites whatever it
  // held.
  int minimum;
  int natural;
  int size;
};
// Extra is what remains after the callers have subtracted the minimums. With 30 to share and wants
// short by 10 and 40, the first is offered (30 + 1) / 2 = 15 and takes 10, and the second is
// offered the remaining 20 and takes it all. With zero or negative extra the sizes stay at their
// minimums. The return value is the room nobody wanted.
int shareOut(int extra, std::vector<Want*> wants) {
  for (Want* w : wants) w->size = w->minimum;
  // Largest shortfall first, because the loop below runs from the back. The sort moves only
  // pointers, so the callers' own Want objects receive the sizes.
  std::stable_sort(wants.begin(), wants.end(), [](const Want* a, const Want* b) {
    return a->natural - a->minimum > b->natural - b->minimum;
  });
  for (int i = static_cast<int>(wants.size()) - 1; extra > 0 && i >= 0; --i) {
    // Divides by the wants still unserved and rounds up, so no pixel is lost to the division: 31
    // between two offers 16 first, then 15.
    const int glue = (extra + i) / (i + 1);
    // A text narrower than an ellipsis, such as an empty one, has a natural size below its
    // minimum; without the clamp it would be shrunk and hand room back.
    const int gap = std::max(0, wants[i]->natural - wants[i]->minimum);
    const int more = std::min(glue, gap);
    wants[i]->size += more;
    extra -= more;
  }
  return std::max(0, extra);
}

// The content area within a part's padding and border. A box smaller than its frame gives a zero
// size, not a negative one.
Gdk::Rectangle inside(const Gdk::Rectangle& box, const OrderRow::Frame& frame) {
  return Gdk::Rectangle(box.get_x() + frame.left, box.get_y() + frame.top,
                        std::max(0, box.get_width() - frame.left - frame.right),
                        std::max(0, box.get_height() - frame.top - frame.bottom));
}

void renderBox(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& part, const Gdk::Rectangle& box) {
  auto style = part.get_style_context();
  style->render_background(cr, box.get_x(), box.get_y(), box.get_width(), box.get_height());
  style->render_frame(cr, box.get_x(), box.get_y(), box.get_width(), box.get_height());
}

}  // namespace

OrderRow::OrderRow(bool wide, PartStyles& styles, std::function<void(const OrderRow&)> onTap)
    : wide_(wide), styles_(styles), onTap_(std::move(onTap)) {
  // No window of its own to draw in: only one for the pointer.
  set_visible_window(false);
  get_style_context()->add_class(wide ? kOrderTableRowClass : kOrderCardClass);
  if (!wide) {
    set_margin_start(kCardSide);
    set_margin_end(kCardSide);
    set_margin_top(kCardEnd);
    set_margin_bottom(kCardEnd);
  }
  titlePart_ = &part({{Kind::label, "order-title"}});
  customerPart_ = &part({{Kind::label, "order-muted"}});
  datePart_ = &part({{Kind::label, "order-muted body-small"}});
  totalPart_ = &part({{Kind::label, "order-total"}});
  plainIconPart_ = &part({{Kind::image, "order-plain-icon"}});
  if (!wide) separatorPart_ = &part({{Kind::separator, ""}});
  OrderRowTexts blank;
  blank.leadIcon = "x-office-document-symbolic";
  blank.leadClass = "order-icon";
  blank.chipClass = "order-chip";
  fill(blank);
  signal_button_release_event().connect([this](GdkEventButton* event) {
    if (event->button == 1)
      safeCall("Order row", [this] {
        if (onTap_) onTap_(*this);
      });
    // Releases of the other buttons are swallowed too, so no widget above the row gets to handle
    // them.
    return true;
  });
}

void OrderRow::fill(const OrderRowTexts& texts) {
  bool changed = false;
  // The |= form calls setText() for every text; a short-circuiting || would stop at the first
  // change and leave the later texts old.
  changed |= title_.setText(texts.title);
  changed |= customer_.setText(texts.customer);
  changed |= date_.setText(texts.date);
  changed |= channel_.setText(texts.channel);
  changed |= total_.setText(texts.total);
  changed |= badge_.setText(texts.badge);
  // The null test matters on the first fill: the blank order's badge class is empty, equal to the
  // initial badgeClass_, so comparing classes alone would leave badgePart_ null. The same pattern
  // serves the lead icon and the chip.
  if (!leadPart_ || leadClass_ != texts.leadClass) {
    leadClass_ = texts.leadClass;
    leadPart_ = &part({{Kind::image, leadClass_}});
    changed = true;
  }
  if (!chipPart_ || chipClass_ != texts.chipClass) {
    chipClass_ = texts.chipClass;
    // In the table row the three places start with the same box level, so PartStyles returns one
    // box and puts the label and the icon inside it, where they inherit the chip's style. In the
    // card one label is both chip and text, and channelIconPart_ stays null because no channel
    // icon is drawn there.
    if (wide_) {
      chipPart_ = &part({{Kind::box, chipClass_}});
      channelPart_ = &part({{Kind::box, chipClass_}, {Kind::label, "body-small"}});
      channelIconPart_ = &part({{Kind::box, chipClass_}, {Kind::image, "order-plain-icon"}});
    } else {
      chipPart_ = channelPart_ = &part({{Kind::label, "body-small " + chipClass_}});
    }
    changed = true;
  }
  if (!badgePart_ || badgeClass_ != texts.badgeClass) {
    badgeClass_ = texts.badgeClass;
    badgePart_ = &part({{Kind::label, "order-badge body-small " + badgeClass_}});
    changed = true;
  }
  if (leadIcon_ != texts.leadIcon || channelIcon_ != texts.channelIcon) {
    leadIcon_ = texts.leadIcon;
    channelIcon_ = texts.channelIcon;
    changed = true;
  }
  if (!changed) return;
  // Read as one: the row takes no focus of its own, as before its texts were drawn.
  setAccessibleName(*this, texts.title + ", " + texts.customer + ", " + texts.date + ", " + texts.channel +
                               ", " + texts.total + ", " + texts.badge);
  // The local flag hides the method of the same name, hence the explicit this.
  this->changed();
}

void OrderRow::changed() {
  arranged_ = false;
  // The row keeps its size: it is only drawn again, nothing is measured.
  queue_draw();
}

void OrderRow::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  auto style = get_style_context();
  if (selected) {
    style->add_class("selected");
  } else {
    style->remove_class("selected");
  }
}

// Both values include the row's margins; the preferred-size methods take them off again. A resize
// is queued only for a real change, so a list may call this freely while it moves rows.
void OrderRow::setFixedSize(int width, int height) {
  if (width == fixedWidth_ && height == fixedHeight_) return;
  fixedWidth_ = width;
  fixedHeight_ = height;
  queue_resize();
}

void OrderRow::takeShapes() {
  title_.shapeIn(styles_, *titlePart_);
  customer_.shapeIn(styles_, *customerPart_);
  date_.shapeIn(styles_, *datePart_);
  channel_.shapeIn(styles_, *channelPart_);
  total_.shapeIn(styles_, *totalPart_);
  badge_.shapeIn(styles_, *badgePart_);
}

OrderRow::Frame OrderRow::frameOf(Gtk::Widget& part) {
  GtkStyleContext* style = part.get_style_context()->gobj();
  const GtkStateFlags state = gtk_style_context_get_state(style);
  GtkBorder padding, border;
  gtk_style_context_get_padding(style, state, &padding);
  gtk_style_context_get_border(style, state, &border);
  return Frame{padding.left + border.left, padding.right + border.right, padding.top + border.top,
               padding.bottom + border.bottom};
}

// The height of the content: in the table row the tallest column, in the card its two lines
// and the rule between them.
int OrderRow::contentHeight() {
  takeShapes();
  const int titles = title_.height() + kTitleGap + customer_.height();
  const Frame badge = frameOf(*badgePart_);
  const int badgeHeight = badge_.height() + badge.top + badge.bottom;
  const Frame chip = frameOf(*chipPart_);
  if (wide_) {
    const int chipHeight = std::max(kSmallIcon, channel_.height()) + chip.top + chip.bottom;
    return std::max({kLeadIcon, titles, std::max(kSmallIcon, date_.height()), chipHeight, total_.height(),
                     badgeHeight, kArrowIcon});
  }
  int separatorMinimum = 0, separator = 0;
  separatorPart_->get_preferred_height(separatorMinimum, separator);
  const int top = std::max({kLeadIcon, titles, badgeHeight});
  const int chipHeight = channel_.height() + chip.top + chip.bottom;
  const int bottom = std::max({kSmallIcon, date_.height(), chipHeight, total_.height()});
  // For a top line of 36, a rule of 1 and a bottom line of 20 this gives 36 + 8 + 1 + 8 + 20 = 73.
  // The rule's height already includes its style margins.
  return top + kCardGap + separator + kCardGap + bottom;
}

// The result is a whole height, as setFixedSize() expects it. A card whose content is 73 high
// gives 73 + 24 + 10 = 107, the last 10 being its outer margins; a table row has none, so content
// of 36 gives 56.
int OrderRow::measuredHeight(int width) {
  (void)width;  // each part shows one line, whatever the width
  if (wide_) return contentHeight() + 2 * kWideEnd;
  return contentHeight() + 2 * kCardInner + 2 * kCardEnd;
}

// Runs at draw time because the boxes need the allocated size. The flag is cleared by new
// contents, a new size or a style change; anything else that moves a part has to clear it as well.
void OrderRow::arrange() {
  if (arranged_) return;
  takeShapes();
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (wide_) {
    arrangeWide(width, height);
  } else {
    arrangeNarrow(width);
  }
  arranged_ = true;
}

void OrderRow::arrangeWide(int width, int height) {
  const int y0 = kWideEnd;
  const int tall = std::max(0, height - 2 * kWideEnd);
  // The column header takes its spans from the same function, so widths worked out here instead
  // would drift away from the titles.
  const OrderColumns table = orderColumns(width);
  leadBox_ = Gdk::Rectangle(table.lead.x, y0, table.lead.width, tall);
  arrowBox_ = Gdk::Rectangle(table.arrow.x, y0, table.arrow.width, tall);
  Gdk::Rectangle column[5];
  for (int c = 0; c < 5; ++c)
    column[c] = Gdk::Rectangle(table.columns[c].x, y0, table.columns[c].width, tall);

  // The title over the customer, centred in height.
  const int titles = title_.height() + kTitleGap + customer_.height();
  const int titlesY = y0 + centred(tall, titles);
  title_.place(Gdk::Rectangle(column[0].get_x(), titlesY, column[0].get_width(), title_.height()), 0);
  customer_.place(Gdk::Rectangle(column[0].get_x(), titlesY + title_.height() + kTitleGap,
                                 column[0].get_width(), customer_.height()),
                  0);
  // The clock and the date.
  const int dateHeight = std::max(kSmallIcon, date_.height());
  const int dateY = y0 + centred(tall, dateHeight);
  clockBox_ = Gdk::Rectangle(column[1].get_x(), dateY, kSmallIcon, dateHeight);
  const int dateX = column[1].get_x() + kSmallIcon + kChipGap;
  date_.place(Gdk::Rectangle(dateX, dateY, std::max(0, column[1].get_x() + column[1].get_width() - dateX),
                             dateHeight),
              0);
  // The chip at the start of its column: its icon and text in its padding, no wider than the
  // column.
  const Frame chip = frameOf(*chipPart_);
  const int chipInner = std::max(kSmallIcon, channel_.height());
  const int chipHeight = chipInner + chip.top + chip.bottom;
  // With 8 pixels of frame on each side and a text 50 wide, the chip wants 8 + 14 + 4 + 50 + 8 =
  // 84. In a column of 60 it is cut to 60, which leaves 60 - 16 - 18 = 26 for the text; the icon
  // keeps its full size.
  const int chipNatural = chip.left + kSmallIcon + kChipGap + channel_.naturalWidth() + chip.right;
  chipBox_ = Gdk::Rectangle(column[2].get_x(), y0 + centred(tall, chipHeight),
                            std::min(chipNatural, column[2].get_width()), chipHeight);
  const Gdk::Rectangle chipContent = inside(chipBox_, chip);
  channelIconBox_ =
      Gdk::Rectangle(chipContent.get_x(), chipContent.get_y(), kSmallIcon, chipContent.get_height());
  channel_.place(
      Gdk::Rectangle(chipContent.get_x() + kSmallIcon + kChipGap, chipContent.get_y(),
                     std::max(0, chipContent.get_width() - kSmallIcon - kChipGap), chipContent.get_height()),
      0);
  // The total.
  total_.place(Gdk::Rectangle(column[3].get_x(), y0 + centred(tall, total_.height()), column[3].get_width(),
                              total_.height()),
               0);
  // The badge, centred in its column.
  const Frame badge = frameOf(*badgePart_);
  const int badgeHeight = badge_.height() + badge.top + badge.bottom;
  // Limited to the column, so a long status is shortened inside its badge and does not run into
  // the arrow.
  const int badgeWidth = std::min(badge_.naturalWidth() + badge.left + badge.right, column[4].get_width());
  badgeBox_ = Gdk::Rectangle(column[4].get_x() + centred(column[4].get_width(), badgeWidth),
                             y0 + centred(tall, badgeHeight), badgeWidth, badgeHeight);
  badge_.place(inside(badgeBox_, badge), 0.5f);
}

void OrderRow::arrangeNarrow(int width) {
  const int x0 = kCardInner, y0 = kCardInner;
  const int inner = std::max(0, width - 2 * kCardInner);
  // The top line: the icon, the title over the customer, and the badge at the end.
  const int titles = title_.height() + kTitleGap + customer_.height();
  const Frame badge = frameOf(*badgePart_);
  const int badgeHeight = badge_.height() + badge.top + badge.bottom;
  const int top = std::max({kLeadIcon, titles, badgeHeight});
  // The least width still fits an ellipsis inside the badge's frame.
  Want badgeWant{styles_.ellipsisWidth(*badgePart_) + badge.left + badge.right,
                 badge_.naturalWidth() + badge.left + badge.right, 0};
  // The badge is served before the titles, which get the rest. In a card 368 wide, inner is 344
  // and the icon and gaps leave 300: a badge wanting 76 gets it and the titles get 224. When even
  // the minimum does not fit, the badge keeps its minimum and the titles shrink to zero.
  shareOut(inner - 2 * kTopGap - kLeadIcon - badgeWant.minimum, {&badgeWant});
  const int titleWidth = std::max(0, inner - 2 * kTopGap - kLeadIcon - badgeWant.size);
  leadBox_ = Gdk::Rectangle(x0, y0, kLeadIcon, top);
  const int titleX = x0 + kLeadIcon + kTopGap;
  const int titlesY = y0 + centred(top, titles);
  title_.place(Gdk::Rectangle(titleX, titlesY, titleWidth, title_.height()), 0);
  customer_.place(
      Gdk::Rectangle(titleX, titlesY + title_.height() + kTitleGap, titleWidth, customer_.height()), 0);
  badgeBox_ = Gdk::Rectangle(x0 + inner - badgeWant.size, y0 + centred(top, badgeHeight), badgeWant.size,
                             badgeHeight);
  badge_.place(inside(badgeBox_, badge), 0.5f);

  // The rule, in its own margins.
  int separatorMinimum = 0, separator = 0;
  separatorPart_->get_preferred_height(separatorMinimum, separator);
  const Gtk::Border margin = separatorPart_->get_style_context()->get_margin(Gtk::STATE_FLAG_NORMAL);
  const int separatorY = y0 + top + kCardGap;
  // The measured height includes the rule's margins, but the box to paint must not, so they are
  // taken off here. The bottom line below is still placed from the full height.
  separatorBox_ = Gdk::Rectangle(x0 + margin.get_left(), separatorY + margin.get_top(),
                                 std::max(0, inner - margin.get_left() - margin.get_right()),
                                 std::max(0, separator - margin.get_top() - margin.get_bottom()));

  // The bottom line: the clock, the date, the chip and the total at the end.
  const int bottomY = separatorY + separator + kCardGap;
  const Frame chip = frameOf(*chipPart_);
  const int chipHeight = channel_.height() + chip.top + chip.bottom;
  const int bottom = std::max({kSmallIcon, date_.height(), chipHeight, total_.height()});
  Want dateWant{styles_.ellipsisWidth(*datePart_), date_.naturalWidth(), 0};
  Want chipWant{styles_.ellipsisWidth(*channelPart_) + chip.left + chip.right,
                channel_.naturalWidth() + chip.left + chip.right, 0};
  const int fixed = kSmallIcon + 3 * kBottomGap + 2 * kChipGap;  // the clock, the gaps, the margins
  // The total takes no part in the sharing and gets what is left. With inner 344 and fixed 14 + 12
  // + 8 = 34, a date of 120 and a chip of 80 both reach their natural size and the total has 110.
  // If they are short of room, the one missing less is completed first.
  shareOut(inner - fixed - dateWant.minimum - chipWant.minimum, {&dateWant, &chipWant});
  clockBox_ = Gdk::Rectangle(x0, bottomY, kSmallIcon, bottom);
  const int dateX = x0 + kSmallIcon + kBottomGap;
  date_.place(Gdk::Rectangle(dateX, bottomY, dateWant.size, bottom), 0);
  const int chipX = dateX + dateWant.size + kBottomGap + kChipGap;
  chipBox_ = Gdk::Rectangle(chipX, bottomY + centred(bottom, chipHeight), chipWant.size, chipHeight);
  channel_.place(inside(chipBox_, chip), 0);
  const int totalX = chipX + chipWant.size + kBottomGap + kChipGap;
  total_.place(Gdk::Rectangle(totalX, bottomY, std::max(0, x0 + inner - totalX), bottom), 1);
}

// Once a size is fixed, GTK is told that width and height do not depend on each other. Before that
// the width is 0 and the row asks for no room.
Gtk::SizeRequestMode OrderRow::get_request_mode_vfunc() const {
  return fixedWidth_ > 0 ? Gtk::SIZE_REQUEST_CONSTANT_SIZE : Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// The size without the margins, which GTK adds.
void OrderRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // A card fixed at 400 wide reports 400 - 32 = 368. Without the subtraction the margins would be
  // counted twice.
  minimum = natural = std::max(0, fixedWidth_ - get_margin_start() - get_margin_end());
}

void OrderRow::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = std::max(0, fixedHeight_ - get_margin_top() - get_margin_bottom());
}

void OrderRow::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void OrderRow::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void OrderRow::on_size_allocate(Gtk::Allocation& allocation) {
  // Read before the base class stores the new allocation, or the comparison would find no
  // difference. A mere move keeps the arrangement, because the boxes are relative to the row.
  const Gtk::Allocation before = get_allocation();
  Gtk::EventBox::on_size_allocate(allocation);
  if (before.get_width() != allocation.get_width() || before.get_height() != allocation.get_height())
    arranged_ = false;
}

void OrderRow::on_style_updated() {
  Gtk::EventBox::on_style_updated();
  // The parts' shapes are taken again when the styles changed (PartStyles knows); the row's own
  // style may have moved its frame.
  arranged_ = false;
}

bool OrderRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  arrange();
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  auto style = get_style_context();
  // Later calls paint over earlier ones: the row's background first, then each badge or chip box
  // before its own contents.
  style->render_background(cr, 0, 0, width, height);
  style->render_frame(cr, 0, 0, width, height);
  styles_.drawIcon(cr, *leadPart_, leadIcon_, kLeadIcon, *this, leadBox_);
  title_.draw(cr, titlePart_->get_style_context());
  customer_.draw(cr, customerPart_->get_style_context());
  renderBox(cr, *badgePart_, badgeBox_);
  badge_.draw(cr, badgePart_->get_style_context());
  if (separatorPart_) renderBox(cr, *separatorPart_, separatorBox_);
  styles_.drawIcon(cr, *plainIconPart_, "document-open-recent-symbolic", kSmallIcon, *this, clockBox_);
  date_.draw(cr, datePart_->get_style_context());
  renderBox(cr, *chipPart_, chipBox_);
  if (wide_) styles_.drawIcon(cr, *channelIconPart_, channelIcon_, kSmallIcon, *this, channelIconBox_);
  channel_.draw(cr, channelPart_->get_style_context());
  total_.draw(cr, totalPart_->get_style_context());
  if (wide_) styles_.drawIcon(cr, *plainIconPart_, "go-next-symbolic", kArrowIcon, *this, arrowBox_);
  // The event box's own drawing is not called, so the row's background and frame come from this
  // method alone.
  return true;
}

std::vector<DrawnPart> OrderRow::drawnParts() {
  // Brings the boxes up to date for a caller that asks before the row has been drawn again.
  arrange();
  auto text = [this](const char* name, const DrawnText& t, Gtk::Widget& part) {
    return DrawnPart{name, t.text(), "", t.box(), styles_.font(part)};
  };
  auto icon = [](const char* name, const std::string& iconName, const Gdk::Rectangle& box) {
    return DrawnPart{name, "", iconName, box, Pango::FontDescription()};
  };
  std::vector<DrawnPart> parts = {
      icon("leadIcon", leadIcon_, leadBox_),
      text("orderTitle", title_, *titlePart_),
      text("orderCustomer", customer_, *customerPart_),
      icon("clockIcon", "document-open-recent-symbolic", clockBox_),
      text("orderDate", date_, *datePart_),
      text("orderChannel", channel_, *channelPart_),
      text("orderTotal", total_, *totalPart_),
      DrawnPart{"orderStatus", badge_.text(), "", badgeBox_, styles_.font(*badgePart_)},
  };
  // The card's chip is its channel's text, as its label was.
  if (!wide_) parts[5].area = chipBox_;
  if (wide_) {
    parts.push_back(icon("channelIcon", channelIcon_, channelIconBox_));
    parts.push_back(icon("arrowIcon", "go-next-symbolic", arrowBox_));
  }
  return parts;
}

}  // namespace till
