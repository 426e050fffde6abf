#pragma once
// The rows of the order list: OrderListTile for a server order and OfflineOrderTile for one
// waiting offline, each a card in narrow windows and a table row under the column header in
// wide ones; and the texts they show.

#include <gtkmm.h>

#include <functional>
#include <string>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"

namespace till {

// The page's style rules for the rows, the header and the badges, added once.
void addOrderListCss();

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
OrderRowTexts orderRowTexts(const OrdersData& order);
OrderRowTexts orderRowTexts(const OfflineOrderModel& order);

// A row: tapping it calls onTap. selected marks the last opened one. A row can show another
// order of its kind in place (a list that changed keeps its row widgets).
class OrderRow : public Gtk::EventBox {
 public:
  void setSelected(bool selected);
  bool wide() const { return wide_; }

 protected:
  OrderRow(const OrderRowTexts& texts, std::function<void()> onTap, bool selected, bool wide);
  void fill(const OrderRowTexts& texts);

 private:
  bool wide_;
  std::function<void()> onTap_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* customer_ = nullptr;
  Gtk::Label* date_ = nullptr;
  Gtk::Label* channel_ = nullptr;
  Gtk::Label* total_ = nullptr;
  Gtk::Label* badge_ = nullptr;
  Gtk::Image* channelIcon_ = nullptr;
  OrderRowTexts shown_;  // what the labels show now
  bool selected_ = false;
};

class OrderListTile : public OrderRow {
 public:
  OrderListTile(const OrdersData& order, std::function<void()> onTap, bool selected, bool wide);
  void show(const OrdersData& order) { fill(orderRowTexts(order)); }
};

class OfflineOrderTile : public OrderRow {
 public:
  OfflineOrderTile(const OfflineOrderModel& order, std::function<void()> onTap, bool selected, bool wide);
  void show(const OfflineOrderModel& order) { fill(orderRowTexts(order)); }
};

}  // namespace till
