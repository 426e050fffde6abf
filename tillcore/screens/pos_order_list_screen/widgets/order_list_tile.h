#pragma once
// What the rows of the order list show (OrderRow draws them, order_row.h): a server order's
// texts and an offline order's, each as a card in narrow windows or a table row under the
// column header in wide ones; the column header and the page's style rules for the rows.

#include <gtkmm.h>

#include <string>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "helper/extensions.h"

namespace till {

// The page's style rules for the rows, the header and the badges, added once.
void addOrderListCss();

// The table's columns: their shares of the width left between the room of a row's icon and
// that of its arrow, in twelve equal lines, as the header and the rows divide it.
inline constexpr int kOrderColumnShares[] = {3, 3, 2, 2, 2};
inline constexpr int kOrderColumnLines = 12;
inline constexpr int kOrderColumnGap = 8;
inline constexpr int kOrderLeadRoom = 34;
inline constexpr int kOrderArrowRoom = 24;
inline constexpr int kOrderRowGap = 8;  // between the icon's room, the columns and the arrow's room

// The column header of the wide layout: ORDER & CUSTOMER, DATE & TIME, CHANNEL, TOTAL, STATUS.
Gtk::Widget* orderListHeader();

// Server order texts: the billing name, else the e-mail, else "Walk-in Customer"; the
// channel ("zq" and "corvane" are "Corvane", another value in capitals, none "POS").
std::string orderCustomerName(const OrdersData& order);
std::string orderChannelName(const OrdersData& order);
// The style class of a status's colours (the badge text kept readable on its tint).
std::string statusStyleClass(const std::string& status);

// Offline order texts: the stored customer's name, else e-mail, else "Walk-in Customer"; the
// day of its key ("Offline Order" when the key holds no date); the source ("Offline POS" when
// none); the sale's total (saleFigures: what was charged, not what was handed over) with the
// order's currency symbol.
std::string offlineCustomerName(const OfflineOrderModel& order);
std::string offlineOrderDay(const OfflineOrderModel& order);
std::string offlineSourceName(const OfflineOrderModel& order);
std::string offlineSaleTotal(const OfflineOrderModel& order);
std::string offlineSaleTotal(const OfflineOrderModel& order, const CurrencyFormat& format);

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
// In the store's price format, read once for all the rows filled at a time.
OrderRowTexts orderRowTexts(const OrdersData& order, const CurrencyFormat& format);
OrderRowTexts orderRowTexts(const OfflineOrderModel& order, const CurrencyFormat& format);

}  // namespace till
