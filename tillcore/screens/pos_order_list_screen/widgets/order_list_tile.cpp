#include "screens/pos_order_list_screen/widgets/order_list_tile.h"

#include <glib.h>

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

Gtk::Image* icon(const char* iconName, const char* styleClass, int size = 20) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  addClass(*image, styleClass);
  return image;
}

using RowContent = OrderRowTexts;

Gtk::Widget* findNamed(Gtk::Widget& widget, const char* name) {
  if (widget.get_name() == name) return &widget;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Widget* chip(const RowContent& c, bool withIcon) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  box->set_name("orderChip");
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  addClass(*frame, c.chipClass.c_str());
  if (withIcon) {
    auto* i = icon(c.channelIcon, "order-plain-icon", 14);
    i->set_name("channelIcon");
    box->pack_start(*i, false, false);
  }
  auto* text = label(c.channel, "orderChannel");
  addClass(*text, "body-small");
  box->pack_start(*text, false, false);
  frame->add(*box);
  frame->set_halign(Gtk::ALIGN_START);
  frame->set_valign(Gtk::ALIGN_CENTER);
  return frame;
}

Gtk::Widget* badge(const RowContent& c) {
  auto* b = label(c.badge, "orderStatus", "order-badge");
  addClass(*b, c.badgeClass.c_str());
  addClass(*b, "body-small");
  b->set_xalign(0.5);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_halign(Gtk::ALIGN_CENTER);
  return b;
}

Gtk::Widget* titleBlock(const RowContent& c) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->pack_start(*label(c.title, "orderTitle", "order-title"), false, false);
  column->pack_start(*label(c.customer, "orderCustomer", "order-muted"), false, false);
  column->set_valign(Gtk::ALIGN_CENTER);
  return column;
}

Gtk::Widget* dateBlock(const RowContent& c) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->pack_start(*icon("document-open-recent-symbolic", "order-plain-icon", 14), false, false);
  auto* date = label(c.date, "orderDate", "order-muted");
  addClass(*date, "body-small");
  row->pack_start(*date, true, true);
  row->set_valign(Gtk::ALIGN_CENTER);
  return row;
}

Gtk::Widget* narrowContent(const RowContent& c) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  top->pack_start(*icon(c.leadIcon, c.leadClass, 24), false, false);
  top->pack_start(*titleBlock(c), true, true);
  top->pack_end(*badge(c), false, false);
  column->pack_start(*top, false, false);
  column->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bottom->pack_start(*dateBlock(c), false, false);
  bottom->pack_start(*chip(c, false), false, false);
  auto* total = label(c.total, "orderTotal", "order-total");
  total->set_xalign(1);
  bottom->pack_end(*total, true, true);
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

Gtk::Widget* wideContent(const RowContent& c) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* lead = icon(c.leadIcon, c.leadClass, 24);
  lead->set_size_request(kLeadRoom, -1);
  row->pack_start(*lead, false, false);
  Gtk::Grid* grid = shareGrid();
  place(*grid, *titleBlock(c), 0);
  place(*grid, *dateBlock(c), 1);
  place(*grid, *chip(c, true), 2);
  auto* total = label(c.total, "orderTotal", "order-total");
  total->set_valign(Gtk::ALIGN_CENTER);
  place(*grid, *total, 3);
  place(*grid, *badge(c), 4);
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

OrderRow::OrderRow(const OrderRowTexts& texts, std::function<void()> onTap, bool selected, bool wide)
    : wide_(wide), onTap_(std::move(onTap)) {
  addClass(*this, wide ? "order-table-row" : "order-card");
  if (!wide) {
    set_margin_start(16);
    set_margin_end(16);
    set_margin_top(5);
    set_margin_bottom(5);
  }
  Gtk::Widget* content = wide ? wideContent(texts) : narrowContent(texts);
  // An event box draws no padding: the room inside the card is the content's margin.
  content->set_margin_start(wide ? 16 : 12);
  content->set_margin_end(wide ? 16 : 12);
  content->set_margin_top(wide ? 10 : 12);
  content->set_margin_bottom(wide ? 10 : 12);
  add(*content);
  title_ = dynamic_cast<Gtk::Label*>(findNamed(*content, "orderTitle"));
  customer_ = dynamic_cast<Gtk::Label*>(findNamed(*content, "orderCustomer"));
  date_ = dynamic_cast<Gtk::Label*>(findNamed(*content, "orderDate"));
  channel_ = dynamic_cast<Gtk::Label*>(findNamed(*content, "orderChannel"));
  total_ = dynamic_cast<Gtk::Label*>(findNamed(*content, "orderTotal"));
  badge_ = dynamic_cast<Gtk::Label*>(findNamed(*content, "orderStatus"));
  channelIcon_ = dynamic_cast<Gtk::Image*>(findNamed(*content, "channelIcon"));
  shown_ = texts;
  setSelected(selected);
  show_all_children();
  signal_button_release_event().connect([this](GdkEventButton* event) {
    if (event->button == 1)
      safeCall("Order row", [this] {
        if (onTap_) onTap_();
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
  if (texts.badgeClass != shown_.badgeClass) {
    badge_->get_style_context()->remove_class(shown_.badgeClass);
    badge_->get_style_context()->add_class(texts.badgeClass);
    shown_.badgeClass = texts.badgeClass;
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

OrderListTile::OrderListTile(const OrdersData& order, std::function<void()> onTap, bool selected, bool wide)
    : OrderRow(orderRowTexts(order), std::move(onTap), selected, wide) {}

OfflineOrderTile::OfflineOrderTile(const OfflineOrderModel& order, std::function<void()> onTap, bool selected,
                                   bool wide)
    : OrderRow(orderRowTexts(order), std::move(onTap), selected, wide) {}

}  // namespace till
