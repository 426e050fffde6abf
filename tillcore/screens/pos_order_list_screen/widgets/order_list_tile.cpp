#include "screens/pos_order_list_screen/widgets/order_list_tile.h"

#include <glib.h>

#include "AppConfiguration/app_configuration.h"
#include "Database/format_timestamp.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/extensions.h"
#include "helper/sale_figures.h"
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

// The header's columns share the width as the rows' do.
Gtk::Grid* shareGrid() {
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(kOrderColumnGap);
  grid->set_hexpand(true);
  return grid;
}
void place(Gtk::Grid& grid, Gtk::Widget& cell, int column) {
  int at = 0;
  for (int i = 0; i < column; ++i) at += kOrderColumnShares[i];
  cell.set_hexpand(true);
  grid.attach(cell, at, 0, kOrderColumnShares[column], 1);
}

}  // namespace

void addOrderListCss() { addScreenCss("order-list", listCss); }

Gtk::Widget* orderListHeader() {
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  frame->set_name("orderListHeader");
  addClass(*frame, "order-list-header");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kOrderRowGap);
  auto* lead = Gtk::make_managed<Gtk::Box>();
  lead->set_size_request(kOrderLeadRoom, -1);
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
  arrow->set_size_request(kOrderArrowRoom, -1);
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
  return offlineSaleTotal(order, storedCurrencyFormat());
}

std::string offlineSaleTotal(const OfflineOrderModel& order, const CurrencyFormat& format) {
  const std::string symbol = order.offlineOrders && order.offlineOrders->currencyCode
                                 ? order.offlineOrders->currencyCode->symbol.value_or("")
                                 : "";
  return amountWithSymbol(saleFigures(order, format).total, symbol, format);
}

OrderRowTexts orderRowTexts(const OrdersData& order, const CurrencyFormat& format) {
  OrderRowTexts c;
  c.leadIcon = "x-office-document-symbolic";
  c.leadClass = "order-icon";
  c.title = "Order #" + std::to_string(order.id.value_or(0));
  c.customer = orderCustomerName(order);
  c.date = order.orderDate.value_or("");
  c.channel = orderChannelName(order);
  c.channelIcon = c.channel == "Corvane" ? "web-browser-symbolic" : "computer-symbolic";
  c.chipClass = "order-chip";
  c.total = extractPriceAndCurrency(
      order.orderFormattedTotal ? std::optional<std::string_view>(*order.orderFormattedTotal) : std::nullopt,
      format);
  std::string status = order.orderStatus.value_or("");
  c.badge = upperText(status);
  c.badgeClass = statusStyleClass(status);
  return c;
}

OrderRowTexts orderRowTexts(const OfflineOrderModel& order, const CurrencyFormat& format) {
  OrderRowTexts c;
  c.leadIcon = "network-offline-symbolic";
  c.leadClass = "offline-icon";
  c.title = "Order #" + (order.zephId ? *order.zephId : std::string("0"));
  c.customer = offlineCustomerName(order);
  c.date = offlineOrderDay(order);
  c.channelIcon = "network-wireless-offline-symbolic";
  c.channel = offlineSourceName(order);
  c.chipClass = "offline-chip";
  c.total = offlineSaleTotal(order, format);
  c.badge = "PENDING SYNC";
  c.badgeClass = "offline-badge";
  return c;
}

}  // namespace till
