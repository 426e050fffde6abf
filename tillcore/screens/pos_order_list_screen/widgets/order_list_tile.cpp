/*
 * Turns server orders and offline orders into the same OrderRowTexts, so one kind of row can show
 * either, and supplies the stylesheet, the column geometry and the table header that go with them.
 * The style classes put into those texts have to match the selectors built in listCss, which take
 * effect through addOrderListCss. orderColumns derives the positions from a width alone, so
 * whatever is laid out with the same width lines up with the header.
 */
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
// statusStyleClass searches this in order by colour, so where two entries have the same colour the
// first one gives the class. listCss writes a badge rule for each entry.
constexpr StatusKind kStatusKinds[] = {
    {"status-green", "completed"}, {"status-orange", "on-hold"},  {"status-red", "cancelled"},
    {"status-purple", "refunded"}, {"status-pending", "pending"}, {"status-other", ""},
};

// Strips ASCII blanks only, and a text of nothing but blanks comes back empty, which the customer
// names rely on to reach their fallbacks.
std::string trimmed(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Works on UTF-8, so accented letters are raised too and the result can be longer in bytes than
// the input. GLib allocates the result, hence the copy and g_free.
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
    // Adding 0.5 before the cast rounds to the nearest value: with a = 0.14, 210 over 100 gives
    // 29.4 + 86 + 0.5 = 115.9, stored as 115.
    return static_cast<std::uint32_t>(c * a + b * (1 - a) + 0.5);
  };
  return Color{0xFF000000u | mix(color.red(), background.red()) << 16 |
               mix(color.green(), background.green()) << 8 | mix(color.blue(), background.blue())};
}

Color cardColor(bool dark) { return themePalette(dark).card; }

// A badge: the colour's tint behind text of that colour, made readable on the tint.
std::string badgeRule(const std::string& selector, Color color, bool dark) {
  Color background = over(color, cardColor(dark), 0.14);
  // The colour is flattened onto the card first, so the contrast is worked out between two opaque
  // colours.
  Color ink = readableOn(over(color, cardColor(dark)), background, kTextContrast);
  return selector + " { background-color: " + cssColor(background) + "; color: " + cssColor(ink) + "; }\n";
}

std::string listCss() {
  std::string css;
  // Both themes go into one sheet. The ".dark " ancestor makes a dark rule more specific than its
  // light twin, so it wins wherever that class is set above the widget.
  for (bool dark : {false, true}) {
    std::string d = dark ? ".dark " : "";
    ThemePalette p = themePalette(dark);
    Color card = cardColor(dark);
    css += d + ".order-card { background-color: " + cssColor(card) +
           "; border-radius: 12px; border: 1px solid " + cssColor(p.container) + "; }\n";
    css += d + ".order-table-row { background-color: " + cssColor(card) + "; border-bottom: 1px solid " +
           cssColor(p.container) + "; }\n";
    Color selected = over(ZelmarTheme::colorPrimary, card, 0.10);
    // Two classes on one widget outrank the plain card and row rules of the same theme, so
    // selection replaces their background and border.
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
  // Shape and weight do not depend on the theme, so these rules are written once, outside the
  // loop.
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

// The header's titles, each over its column (orderColumns) at the header's width.
class HeaderColumns : public Gtk::Fixed {
 public:
  void add(Gtk::Label& title, int column) {
    // The position is a placeholder; on_size_allocate gives the title its real place.
    put(title, 0, 0);
    titles_.emplace_back(&title, column);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    // The base handler is not called, as it would put every title back at 0, 0.
    set_allocation(allocation);
    // The columns span the whole header, whatever room its frame keeps around this box.
    const Gtk::Widget* frame = get_parent();
    if (!frame) return;
    // Allocations are relative to the nearest window. A frame with its own window starts at 0;
    // without one, its x has to be added.
    const int originX = frame->get_has_window() ? 0 : frame->get_allocation().get_x();
    const OrderColumns columns = orderColumns(frame->get_allocated_width());
    for (auto& [title, column] : titles_) {
      const OrderColumns::Span& span = columns.columns[column];
      Gtk::Allocation at(originX + span.x, allocation.get_y(), span.width, allocation.get_height());
      title->size_allocate(at);
    }
  }

 private:
  std::vector<std::pair<Gtk::Label*, int>> titles_;
};

}  // namespace

// The lead and the arrow keep fixed widths at the two ends and the grid takes what is left. The
// clamps stop a narrow width from giving negative line widths, though the end parts can then
// overlap.
OrderColumns orderColumns(int width) {
  OrderColumns out;
  const int x0 = kOrderTableSide;
  const int inner = std::max(0, width - 2 * kOrderTableSide);
  out.lead = {x0, kOrderLeadRoom};
  out.arrow = {x0 + inner - kOrderArrowRoom, kOrderArrowRoom};
  // The grid's lines: equal, the first ones a pixel wider where the width does not divide.
  const int gridX = x0 + kOrderLeadRoom + kOrderRowGap;
  const int gridWidth = std::max(0, inner - kOrderLeadRoom - kOrderArrowRoom - 2 * kOrderRowGap);
  const int lineRoom = std::max(0, gridWidth - (kOrderColumnLines - 1) * kOrderColumnGap);
  int lineX[kOrderColumnLines + 1];
  lineX[0] = gridX;
  for (int i = 0; i < kOrderColumnLines; ++i) {
    // If there were 10 lines and 103 pixels, the first three would get 11 and the other seven 10,
    // so no pixel is lost.
    const int line = lineRoom / kOrderColumnLines + (i < lineRoom % kOrderColumnLines ? 1 : 0);
    lineX[i + 1] = lineX[i] + line + kOrderColumnGap;
  }
  for (int c = 0, at = 0; c < 5; at += kOrderColumnShares[c], ++c)
    out.columns[c] = {lineX[at], lineX[at + kOrderColumnShares[c]] - kOrderColumnGap - lineX[at]};
  return out;
}

void addOrderListCss() { addScreenCss("order-list", listCss); }

Gtk::Widget* orderListHeader() {
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  frame->set_name("orderListHeader");
  addClass(*frame, "order-list-header");
  auto* columns = Gtk::make_managed<HeaderColumns>();
  const char* titles[] = {"ORDER & CUSTOMER", "DATE & TIME", "CHANNEL", "TOTAL", "STATUS"};
  // The index is also the column number in orderColumns, so the titles have to stay in column
  // order.
  for (int i = 0; i < 5; ++i) {
    auto* title = label(titles[i], std::string("header ") + titles[i], "body-small");
    if (i == 4) title->set_xalign(0.5);
    columns->add(*title, i);
  }
  frame->add(*columns);
  frame->show_all();
  return frame;
}

std::string OrderListTile::customerDisplayName(const OrdersData& order) {
  std::string name;
  if (order.billing) name = order.billing->fname.value_or("") + " " + order.billing->lname.value_or("");
  // Trimming removes the joining space when one name is missing, and leaves nothing when both are,
  // so the email is tried next.
  name = trimmed(name);
  if (!name.empty()) return name;
  if (order.email && !order.email->empty()) return *order.email;
  return "Walk-in Customer";
}

std::string OrderListTile::channelDisplayName(const OrdersData& order) {
  std::string from = order.orderFrom.value_or("");
  std::string lower = toLowerText(from);
  if (lower == "zq" || lower == "corvane") return "Corvane";
  if (!from.empty()) return upperText(from);
  return "POS";
}

// Matching by colour lets every status that getStatusColor paints alike share a class; a new
// status word needs an entry only if it brings a new colour.
std::string statusStyleClass(const std::string& status) {
  Color color = getStatusColor(status);
  for (const StatusKind& kind : kStatusKinds) {
    if (getStatusColor(kind.status) == color) return kind.styleClass;
  }
  return "status-other";
}

std::string OfflineOrderTile::customerDisplayName(const OfflineOrderModel& order) {
  const auto& c = order.customersData;
  if (!c) return "Walk-in Customer";
  std::string name = trimmed(c->firstName.value_or("") + " " + c->lastName.value_or(""));
  if (!name.empty()) return name;
  if (c->email && !c->email->empty()) return *c->email;
  return "Walk-in Customer";
}

// The date comes from the order's zephId; when none can be had from it, the row shows a fixed text
// instead.
std::string OfflineOrderTile::orderDate(const OfflineOrderModel& order) {
  return offlineOrderDate(order.zephId.value_or("")).value_or("Offline Order");
}

std::string OfflineOrderTile::sourceName(const OfflineOrderModel& order) {
  // Only a missing source type falls through; an empty one is returned as it is.
  if (order.offlineOrders && order.offlineOrders->sourceType) return *order.offlineOrders->sourceType;
  return "Offline POS";
}

// Fetches the currency format on each call; texts uses the other overload, so one format can serve
// many rows.
std::string OfflineOrderTile::tenderedTotal(const OfflineOrderModel& order) {
  return tenderedTotal(order, storedCurrencyFormat());
}

// The total is worked out by saleFigures, and the symbol is the order's own, or empty when it
// carries none.
std::string OfflineOrderTile::tenderedTotal(const OfflineOrderModel& order, const CurrencyFormat& format) {
  const std::string symbol = order.offlineOrders && order.offlineOrders->currencyCode
                                 ? order.offlineOrders->currencyCode->symbol.value_or("")
                                 : "";
  return amountWithSymbol(saleFigures(order, format).total, symbol, format);
}

OrderRowTexts OrderListTile::texts(const OrdersData& order, const CurrencyFormat& format) {
  OrderRowTexts c;
  c.leadIcon = "x-office-document-symbolic";
  c.leadClass = "order-icon";
  c.title = "Order #" + std::to_string(order.id.value_or(0));
  c.customer = customerDisplayName(order);
  c.date = order.orderDate.value_or("");
  c.channel = channelDisplayName(order);
  // Tests the display name rather than orderFrom, so the spelling has to stay the same as in
  // channelDisplayName.
  c.channelIcon = c.channel == "Corvane" ? "web-browser-symbolic" : "computer-symbolic";
  c.chipClass = "order-chip";
  // The view points into the order's own string, so nothing is copied for the call; a missing
  // total is passed on as nullopt.
  c.total = extractPriceAndCurrency(
      order.orderFormattedTotal ? std::optional<std::string_view>(*order.orderFormattedTotal) : std::nullopt,
      format);
  std::string status = order.orderStatus.value_or("");
  c.badge = upperText(status);
  c.badgeClass = statusStyleClass(status);
  return c;
}

OrderRowTexts OfflineOrderTile::texts(const OfflineOrderModel& order, const CurrencyFormat& format) {
  OrderRowTexts c;
  c.leadIcon = "network-offline-symbolic";
  c.leadClass = "offline-icon";
  c.title = "Order #" + (order.zephId ? *order.zephId : std::string("0"));
  c.customer = customerDisplayName(order);
  c.date = orderDate(order);
  c.channelIcon = "network-wireless-offline-symbolic";
  c.channel = sourceName(order);
  c.chipClass = "offline-chip";
  c.total = tenderedTotal(order, format);
  // Fixed for every offline order, whatever the order holds, unlike the server rows, whose badge
  // follows orderStatus.
  c.badge = "PENDING SYNC";
  c.badgeClass = "offline-badge";
  return c;
}

}  // namespace till
