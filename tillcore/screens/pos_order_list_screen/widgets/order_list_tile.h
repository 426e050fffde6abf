#pragma once
// What the rows of the order list show (OrderRow draws them, order_row.h): OrderListTile fills
// a row with a server order, OfflineOrderTile with an order kept offline, each as a card in
// narrow windows or a table row under the column header in wide ones; the column header, the
// table's columns and the page's style rules for the rows.

#include <gtkmm.h>

#include <string>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "helper/extensions.h"

namespace till {

// The page's style rules for the rows, the header and the badges, added once.
void addOrderListCss();

// The table's columns: their shares of the width left between the room of a row's icon and
// that of its arrow, in twelve equal lines.
inline constexpr int kOrderColumnShares[] = {3, 3, 2, 2, 2};
inline constexpr int kOrderColumnLines = 12;
inline constexpr int kOrderColumnGap = 8;
inline constexpr int kOrderLeadRoom = 34;
inline constexpr int kOrderArrowRoom = 24;
inline constexpr int kOrderRowGap = 8;      // between the icon's room, the columns and the arrow's room
inline constexpr int kOrderTableSide = 16;  // a table row's room at either end

// Where the table's parts lie across a table row, or the header, of that whole width: the
// icon's room, the five columns and the arrow's room. The header and the rows take them from
// here, so the titles stand over their columns at every width.
struct OrderColumns {
  struct Span {
    int x = 0;
    int width = 0;
  };
  Span lead;
  Span columns[5];
  Span arrow;
};
OrderColumns orderColumns(int width);

// The column header of the wide layout: ORDER & CUSTOMER, DATE & TIME, CHANNEL, TOTAL, STATUS.
Gtk::Widget* orderListHeader();

// The style class of a status's colours (the badge text kept readable on its tint).
std::string statusStyleClass(const std::string& status);

// What a row shows, in either layout.
struct OrderRowTexts {
  const char* leadIcon = "";
  const char* leadClass = "";
  std::string title, customer, date;
  const char* channelIcon = "";
  std::string channel;
  std::string chipClass;
  std::string total;
  std::string badge;
  std::string badgeClass;
};

// OrderListTile: what a row of the "Sale History" tab shows for a server order.
struct OrderListTile {
  // In the store's price format, read once for all the rows filled at a time.
  static OrderRowTexts texts(const OrdersData& order, const CurrencyFormat& format);
  // The billing name, else the e-mail, else "Walk-in Customer".
  static std::string customerDisplayName(const OrdersData& order);
  // "zq" and "corvane" are "Corvane", another value in capitals, none "POS".
  static std::string channelDisplayName(const OrdersData& order);
};

// OfflineOrderTile: what a row of the "Offline History" tab shows for an order kept offline.
struct OfflineOrderTile {
  static OrderRowTexts texts(const OfflineOrderModel& order, const CurrencyFormat& format);
  // The stored customer's name, else e-mail, else "Walk-in Customer".
  static std::string customerDisplayName(const OfflineOrderModel& order);
  // The day of its key ("Offline Order" when the key holds no date).
  static std::string orderDate(const OfflineOrderModel& order);
  // The source ("Offline POS" when none).
  static std::string sourceName(const OfflineOrderModel& order);
  // The sale's total (saleFigures: what was charged, not what was handed over) with the
  // order's currency symbol.
  static std::string tenderedTotal(const OfflineOrderModel& order);
  static std::string tenderedTotal(const OfflineOrderModel& order, const CurrencyFormat& format);
};

}  // namespace till
