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

// A row of the list, in the card form of narrow windows or the table form of wide ones: tapping
// it calls onTap with the row. A row shows one order and is given another in place (the list keeps a few
// rows and moves them as the view moves); selected marks the last opened one. In a list every
// row has one size, so a row given its size (setFixedSize) answers a size request without
// measuring what it shows: a new text costs its row's own layout, nothing above it.
class OrderRow : public Gtk::EventBox {
 public:
  OrderRow(bool wide, std::function<void(const OrderRow&)> onTap);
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

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  bool wide_;
  std::function<void(const OrderRow&)> onTap_;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  int placedAt_ = -1;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* customer_ = nullptr;
  Gtk::Label* date_ = nullptr;
  Gtk::Label* channel_ = nullptr;
  Gtk::Label* total_ = nullptr;
  Gtk::Label* badge_ = nullptr;
  Gtk::Image* leadIcon_ = nullptr;
  Gtk::Widget* chip_ = nullptr;
  Gtk::Image* channelIcon_ = nullptr;
  OrderRowTexts shown_;  // what the row shows now
  bool selected_ = false;
};

}  // namespace till
