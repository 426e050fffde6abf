#include "screens/pos_order_list_screen/widgets/order_list_tile.h"

#include <glib.h>

#include <algorithm>

#include "AppConfiguration/app_configuration.h"
#include "Database/format_timestamp.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/extensions.h"
#include "helper/sale_figures.h"
#include "platform/async/safe_call.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

constexpr Color kAmber{0xFFF59E0B};

struct StatusKind {
  const char* styleClass;
  const char* status;  // a status of that colour
};
constexpr StatusKind kStatusKinds[] = {
    {"status-green", "completed"}, {"status-orange", "on-hold"},  {"status-red", "cancelled"},
    {"status-purple", "refunded"}, {"status-pending", "pending"}, {"status-other", ""},
};

std::string trimmed(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string upperText(const std::string& text) {
  gchar* up = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string out = up;
  g_free(up);
  return out;
}

// The colour over the background at its own opacity, as one opaque colour.
Color over(Color color, Color background, double opacity = 1.0) {
  double a = color.alpha() / 255.0 * opacity;
  auto mix = [a](std::uint8_t c, std::uint8_t b) {
    return static_cast<std::uint32_t>(c * a + b * (1 - a) + 0.5);
  };
  return Color{0xFF000000u | mix(color.red(), background.red()) << 16 |
               mix(color.green(), background.green()) << 8 | mix(color.blue(), background.blue())};
}

Color cardColor(bool dark) { return themePalette(dark).card; }

// A badge: the colour's tint behind text of that colour, made readable on the tint.
std::string badgeRule(const std::string& selector, Color color, bool dark) {
  Color background = over(color, cardColor(dark), 0.14);
  Color ink = readableOn(over(color, cardColor(dark)), background, kTextContrast);
  return selector + " { background-color: " + cssColor(background) + "; color: " + cssColor(ink) + "; }\n";
}

std::string listCss() {
  std::string css;
  for (bool dark : {false, true}) {
    std::string d = dark ? ".dark " : "";
    ThemePalette p = themePalette(dark);
    Color card = cardColor(dark);
    css += d + ".order-card { background-color: " + cssColor(card) +
           "; border-radius: 12px; border: 1px solid " + cssColor(p.container) + "; }\n";
    css += d + ".order-table-row { background-color: " + cssColor(card) + "; border-bottom: 1px solid " +
           cssColor(p.container) + "; }\n";
    Color selected = over(ZelmarTheme::colorPrimary, card, 0.10);
    css += d + ".order-card.selected, " + d +
           ".order-table-row.selected { background-color: " + cssColor(selected) + "; border: 2px solid " +
           cssColor(p.primaryIcon) + "; }\n";
    css += d + ".order-muted { color: " + cssColor(p.mutedText) + "; }\n";
    css += d + ".order-icon { color: " + cssColor(p.primaryIcon) + "; }\n";
    css += d + ".order-plain-icon { color: " + cssColor(p.icon) + "; }\n";
    css += d + ".order-chip { background-color: " + cssColor(p.container) +
           "; border-radius: 10px; padding: 2px 8px; }\n";
    css += d + ".offline-icon { color: " + cssColor(readableOn(kAmber, card, kIconContrast)) + "; }\n";
    css += badgeRule(d + ".offline-chip", kAmber, dark);
    css += badgeRule(d + ".offline-badge", kAmber, dark);
    for (const StatusKind& kind : kStatusKinds) {
      css += badgeRule(d + "." + kind.styleClass, getStatusColor(kind.status), dark);
    }
    css += d + ".order-list-header { background-color: " + cssColor(p.container) + "; padding: 8px 16px; }\n";
    css += d + ".order-count-badge { background-color: " + cssColor(p.container) +
           "; border-radius: 10px; padding: 6px 10px; }\n";
  }
  css += ".order-badge, .offline-badge { border-radius: 10px; padding: 3px 10px; font-weight: 700; }\n";
  css += ".order-title { font-weight: 700; }\n";
  css += ".order-total { font-weight: 700; }\n";
  css += ".order-list-header label { font-weight: 700; }\n";
  return css;
}

Gtk::Label* label(const std::string& text, const std::string& name, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>();
  l->set_text(text);
  l->set_name(name);
  l->set_xalign(0);
  l->set_ellipsize(Pango::ELLIPSIZE_END);
  if (styleClass) addClass(*l, styleClass);
  return l;
}

// A one-line text whose width comes from its place (a cell of the table, the room a box gives
// it): it asks for no width of its own, and its height, that of one line in its style, is
// measured once. A new text is then laid out once, to be drawn, and not again to be measured.
class PlacedLabel : public Gtk::Label {
 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = 0; }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    if (lineHeight_ < 0) {
      int min = 0, nat = 0;
      Gtk::Label::get_preferred_height_vfunc(min, nat);
      lineHeight_ = nat;
    }
    minimum = natural = lineHeight_;
  }
  void on_style_updated() override {
    lineHeight_ = -1;
    Gtk::Label::on_style_updated();
  }

 private:
  mutable int lineHeight_ = -1;
};

Gtk::Label* placedLabel(const std::string& name, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<PlacedLabel>();
  l->set_name(name);
  l->set_xalign(0);
  l->set_ellipsize(Pango::ELLIPSIZE_END);
  if (styleClass) addClass(*l, styleClass);
  return l;
}

Gtk::Image* icon(const char* iconName, const char* styleClass, int size = 20) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  addClass(*image, styleClass);
  return image;
}

using RowContent = OrderRowTexts;

// The row's parts the texts go into, made by the content builders below.
struct RowParts {
  Gtk::Label* title = nullptr;
  Gtk::Label* customer = nullptr;
  Gtk::Label* date = nullptr;
  Gtk::Label* channel = nullptr;
  Gtk::Label* total = nullptr;
  Gtk::Label* badge = nullptr;
  Gtk::Image* lead = nullptr;
  Gtk::Widget* chip = nullptr;
  Gtk::Image* channelIcon = nullptr;
};

Gtk::Label* badge(RowParts& parts) {
  auto* b = label("", "orderStatus", "order-badge");
  addClass(*b, "body-small");
  b->set_xalign(0.5);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_halign(Gtk::ALIGN_CENTER);
  parts.badge = b;
  return b;
}

Gtk::Widget* titleBlock(RowParts& parts) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  parts.title = placedLabel("orderTitle", "order-title");
  parts.customer = placedLabel("orderCustomer", "order-muted");
  column->pack_start(*parts.title, false, false);
  column->pack_start(*parts.customer, false, false);
  column->set_valign(Gtk::ALIGN_CENTER);
  return column;
}

Gtk::Label* dateLabel(RowParts& parts, bool placed) {
  parts.date = placed ? placedLabel("orderDate", "order-muted") : label("", "orderDate", "order-muted");
  addClass(*parts.date, "body-small");
  return parts.date;
}

Gtk::Widget* dateBlock(RowParts& parts) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->pack_start(*icon("document-open-recent-symbolic", "order-plain-icon", 14), false, false);
  row->pack_start(*dateLabel(parts, true), true, true);
  row->set_valign(Gtk::ALIGN_CENTER);
  return row;
}

Gtk::Label* channelLabel(RowParts& parts) {
  parts.channel = label("", "orderChannel");
  addClass(*parts.channel, "body-small");
  return parts.channel;
}

// The card: the lead icon, the title and customer, the badge; a rule; the date, the channel's
// chip (the label draws the chip itself) and the total. No box holds a single part.
Gtk::Widget* narrowContent(RowParts& parts) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  parts.lead = icon("x-office-document-symbolic", "order-icon", 24);
  top->pack_start(*parts.lead, false, false);
  top->pack_start(*titleBlock(parts), true, true);
  top->pack_end(*badge(parts), false, false);
  column->pack_start(*top, false, false);
  column->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bottom->pack_start(*icon("document-open-recent-symbolic", "order-plain-icon", 14), false, false);
  bottom->pack_start(*dateLabel(parts, false), false, false);
  Gtk::Label* chip = channelLabel(parts);
  chip->set_valign(Gtk::ALIGN_CENTER);
  chip->set_margin_start(4);
  parts.chip = chip;
  bottom->pack_start(*chip, false, false);
  parts.total = placedLabel("orderTotal", "order-total");
  parts.total->set_xalign(1);
  parts.total->set_margin_start(4);
  bottom->pack_end(*parts.total, true, true);
  column->pack_start(*bottom, false, false);
  return column;
}

// The row's columns share the width 3, 3, 2, 2, 2 between the icon's room and the arrow's.
Gtk::Grid* shareGrid() {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(8);
  grid->set_hexpand(true);
  return grid;
}
constexpr int kShares[] = {3, 3, 2, 2, 2};
void place(Gtk::Grid& grid, Gtk::Widget& cell, int column) {
  int at = 0;
  for (int i = 0; i < column; ++i) at += kShares[i];
  cell.set_hexpand(true);
  grid.attach(cell, at, 0, kShares[column], 1);
}
constexpr int kLeadRoom = 34;
constexpr int kArrowRoom = 24;

// The table row: the lead icon, then the columns, then the arrow. The chip is the box of its
// icon and text, drawn by the box itself.
Gtk::Widget* wideContent(RowParts& parts) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  parts.lead = icon("x-office-document-symbolic", "order-icon", 24);
  parts.lead->set_size_request(kLeadRoom, -1);
  row->pack_start(*parts.lead, false, false);
  Gtk::Grid* grid = shareGrid();
  place(*grid, *titleBlock(parts), 0);
  place(*grid, *dateBlock(parts), 1);
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  chip->set_name("orderChip");
  parts.channelIcon = icon("computer-symbolic", "order-plain-icon", 14);
  parts.channelIcon->set_name("channelIcon");
  chip->pack_start(*parts.channelIcon, false, false);
  chip->pack_start(*channelLabel(parts), false, false);
  chip->set_halign(Gtk::ALIGN_START);
  chip->set_valign(Gtk::ALIGN_CENTER);
  parts.chip = chip;
  place(*grid, *chip, 2);
  parts.total = placedLabel("orderTotal", "order-total");
  parts.total->set_valign(Gtk::ALIGN_CENTER);
  place(*grid, *parts.total, 3);
  place(*grid, *badge(parts), 4);
  row->pack_start(*grid, true, true);
  auto* arrow = icon("go-next-symbolic", "order-plain-icon", 16);
  arrow->set_size_request(kArrowRoom, -1);
  row->pack_end(*arrow, false, false);
  return row;
}

}  // namespace

void addOrderListCss() { addScreenCss("order-list", listCss); }

Gtk::Widget* orderListHeader() {
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  frame->set_name("orderListHeader");
  addClass(*frame, "order-list-header");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* lead = Gtk::make_managed<Gtk::Box>();
  lead->set_size_request(kLeadRoom, -1);
  row->pack_start(*lead, false, false);
  Gtk::Grid* grid = shareGrid();
  const char* titles[] = {"ORDER & CUSTOMER", "DATE & TIME", "CHANNEL", "TOTAL", "STATUS"};
  for (int i = 0; i < 5; ++i) {
    auto* title = label(titles[i], std::string("header ") + titles[i], "body-small");
    if (i == 4) title->set_xalign(0.5);
    place(*grid, *title, i);
  }
  row->pack_start(*grid, true, true);
  auto* arrow = Gtk::make_managed<Gtk::Box>();
  arrow->set_size_request(kArrowRoom, -1);
  row->pack_end(*arrow, false, false);
  frame->add(*row);
  frame->show_all();
  return frame;
}

std::string orderCustomerName(const OrdersData& order) {
  std::string name;
  if (order.billing) name = order.billing->fname.value_or("") + " " + order.billing->lname.value_or("");
  name = trimmed(name);
  if (!name.empty()) return name;
  if (order.email && !order.email->empty()) return *order.email;
  return "Walk-in Customer";
}

std::string orderChannelName(const OrdersData& order) {
  std::string from = order.orderFrom.value_or("");
  std::string lower = toLowerText(from);
  if (lower == "zq" || lower == "corvane") return "Corvane";
  if (!from.empty()) return upperText(from);
  return "POS";
}

std::string statusStyleClass(const std::string& status) {
  Color color = getStatusColor(status);
  for (const StatusKind& kind : kStatusKinds) {
    if (getStatusColor(kind.status) == color) return kind.styleClass;
  }
  return "status-other";
}

std::string offlineCustomerName(const OfflineOrderModel& order) {
  const auto& c = order.customersData;
  if (!c) return "Walk-in Customer";
  std::string name = trimmed(c->firstName.value_or("") + " " + c->lastName.value_or(""));
  if (!name.empty()) return name;
  if (c->email && !c->email->empty()) return *c->email;
  return "Walk-in Customer";
}

std::string offlineOrderDay(const OfflineOrderModel& order) {
  return offlineOrderDate(order.zephId.value_or("")).value_or("Offline Order");
}

std::string offlineSourceName(const OfflineOrderModel& order) {
  if (order.offlineOrders && order.offlineOrders->sourceType) return *order.offlineOrders->sourceType;
  return "Offline POS";
}

std::string offlineSaleTotal(const OfflineOrderModel& order) {
  const CurrencyFormat format = storedCurrencyFormat();
  const std::string symbol = order.offlineOrders && order.offlineOrders->currencyCode
                                 ? order.offlineOrders->currencyCode->symbol.value_or("")
                                 : "";
  return amountWithSymbol(saleFigures(order, format).total, symbol, format);
}

OrderRowTexts orderRowTexts(const OrdersData& order) {
  RowContent c;
  c.leadIcon = "x-office-document-symbolic";
  c.leadClass = "order-icon";
  c.title = "Order #" + std::to_string(order.id.value_or(0));
  c.customer = orderCustomerName(order);
  c.date = order.orderDate.value_or("");
  c.channel = orderChannelName(order);
  c.channelIcon = c.channel == "Corvane" ? "web-browser-symbolic" : "computer-symbolic";
  c.chipClass = "order-chip";
  c.total = extractPriceAndCurrency(
      order.orderFormattedTotal ? std::optional<std::string_view>(*order.orderFormattedTotal) : std::nullopt);
  std::string status = order.orderStatus.value_or("");
  c.badge = upperText(status);
  c.badgeClass = statusStyleClass(status);
  return c;
}

OrderRowTexts orderRowTexts(const OfflineOrderModel& order) {
  RowContent c;
  c.leadIcon = "network-offline-symbolic";
  c.leadClass = "offline-icon";
  c.title = "Order #" + (order.zephId ? *order.zephId : std::string("0"));
  c.customer = offlineCustomerName(order);
  c.date = offlineOrderDay(order);
  c.channelIcon = "network-wireless-offline-symbolic";
  c.channel = offlineSourceName(order);
  c.chipClass = "offline-chip";
  c.total = offlineSaleTotal(order);
  c.badge = "PENDING SYNC";
  c.badgeClass = "offline-badge";
  return c;
}

OrderRow::OrderRow(bool wide, std::function<void(const OrderRow&)> onTap)
    : wide_(wide), onTap_(std::move(onTap)) {
  addClass(*this, wide ? "order-table-row" : "order-card");
  if (!wide) {
    set_margin_start(16);
    set_margin_end(16);
    set_margin_top(5);
    set_margin_bottom(5);
  }
  RowParts parts;
  Gtk::Widget* content = wide ? wideContent(parts) : narrowContent(parts);
  // An event box draws no padding: the room inside the card is the content's margin.
  content->set_margin_start(wide ? 16 : 12);
  content->set_margin_end(wide ? 16 : 12);
  content->set_margin_top(wide ? 10 : 12);
  content->set_margin_bottom(wide ? 10 : 12);
  add(*content);
  title_ = parts.title;
  customer_ = parts.customer;
  date_ = parts.date;
  channel_ = parts.channel;
  total_ = parts.total;
  badge_ = parts.badge;
  leadIcon_ = parts.lead;
  chip_ = parts.chip;
  channelIcon_ = parts.channelIcon;
  // What the icons were made with.
  shown_.leadIcon = "x-office-document-symbolic";
  shown_.leadClass = "order-icon";
  if (channelIcon_) shown_.channelIcon = "computer-symbolic";
  show_all_children();
  signal_button_release_event().connect([this](GdkEventButton* event) {
    if (event->button == 1)
      safeCall("Order row", [this] {
        if (onTap_) onTap_(*this);
      });
    return true;
  });
}

void OrderRow::fill(const OrderRowTexts& texts) {
  // A label given a new text is measured again, even when the text is the same.
  auto update = [](Gtk::Label* label, std::string& shown, const std::string& text) {
    if (shown == text) return;
    label->set_text(text);
    shown = text;
  };
  update(title_, shown_.title, texts.title);
  update(customer_, shown_.customer, texts.customer);
  update(date_, shown_.date, texts.date);
  update(channel_, shown_.channel, texts.channel);
  update(total_, shown_.total, texts.total);
  update(badge_, shown_.badge, texts.badge);
  // A style class changed restyles its widget: only a changed one is.
  auto swapClass = [](Gtk::Widget& widget, std::string& shown, const std::string& wanted) {
    if (shown == wanted) return;
    auto style = widget.get_style_context();
    if (!shown.empty()) style->remove_class(shown);
    if (!wanted.empty()) style->add_class(wanted);
    shown = wanted;
  };
  swapClass(*badge_, shown_.badgeClass, texts.badgeClass);
  swapClass(*chip_, shown_.chipClass, texts.chipClass);
  if (std::string_view(texts.leadIcon) != shown_.leadIcon) {
    leadIcon_->set_from_icon_name(texts.leadIcon, Gtk::ICON_SIZE_BUTTON);
    std::string lead = shown_.leadClass;
    swapClass(*leadIcon_, lead, texts.leadClass);
    shown_.leadIcon = texts.leadIcon;
    shown_.leadClass = texts.leadClass;
  }
  if (channelIcon_ && std::string_view(texts.channelIcon) != shown_.channelIcon) {
    channelIcon_->set_from_icon_name(texts.channelIcon, Gtk::ICON_SIZE_BUTTON);
    shown_.channelIcon = texts.channelIcon;
  }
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

void OrderRow::setFixedSize(int width, int height) {
  if (width == fixedWidth_ && height == fixedHeight_) return;
  fixedWidth_ = width;
  fixedHeight_ = height;
  queue_resize();
}

int OrderRow::measuredHeight(int width) {
  const int inner = std::max(1, width - get_margin_start() - get_margin_end());
  int minimum = 0, natural = 0;
  Gtk::EventBox::get_preferred_height_for_width_vfunc(inner, minimum, natural);
  return std::max(minimum, natural) + get_margin_top() + get_margin_bottom();
}

Gtk::SizeRequestMode OrderRow::get_request_mode_vfunc() const {
  return fixedWidth_ > 0 ? Gtk::SIZE_REQUEST_CONSTANT_SIZE : Gtk::EventBox::get_request_mode_vfunc();
}

// The size without the margins, which GTK adds.
void OrderRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (fixedWidth_ <= 0) return Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  minimum = natural = std::max(0, fixedWidth_ - get_margin_start() - get_margin_end());
}

void OrderRow::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (fixedHeight_ <= 0) return Gtk::EventBox::get_preferred_height_vfunc(minimum, natural);
  minimum = natural = std::max(0, fixedHeight_ - get_margin_top() - get_margin_bottom());
}

void OrderRow::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  if (fixedHeight_ <= 0) return Gtk::EventBox::get_preferred_height_for_width_vfunc(width, minimum, natural);
  get_preferred_height_vfunc(minimum, natural);
}

void OrderRow::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  if (fixedWidth_ <= 0) return Gtk::EventBox::get_preferred_width_for_height_vfunc(height, minimum, natural);
  get_preferred_width_vfunc(minimum, natural);
}

void OrderRow::on_size_allocate(Gtk::Allocation& allocation) {
  // The content is measured here, once, at the size the row has: the row's own size request
  // did not ask it.
  if (Gtk::Widget* content = get_child(); fixedWidth_ > 0 && content && content->get_visible()) {
    int minimum = 0, natural = 0;
    content->get_preferred_width(minimum, natural);
    content->get_preferred_height_for_width(allocation.get_width(), minimum, natural);
  }
  Gtk::EventBox::on_size_allocate(allocation);
}

}  // namespace till
