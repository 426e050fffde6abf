#pragma once
// The parts of the counter screen's three tabs: the figure cards, the close view with its
// remark and button, today's cash with its order rows, and the sale history cards. Each part
// is built from the data it is given and rebuilt when the screen hands it new data.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/drawer_model/drawer_model.h"
#include "Models/order_model/order_model.h"
#include "helper/app_text_field.h"

namespace till {

// The style rules of the counter screen (added once).
void addCounterCss();

// One figure card: the value in bold above its label, in the store's price format. An absent
// value shows zero.
Gtk::Widget* containerChild(const std::string& label, const std::optional<std::string>& value);
// Three figure cards: the first two side by side, the third below them across the width.
Gtk::Widget* InitialContainerView(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& cards);
// The cards of both the close view and today's cash.
Gtk::Widget* drawerFigureCards(const std::optional<CashDrawerModel>& drawer);
// A label and value row of the close view (an absent value shows zero in the currency format).
Gtk::Widget* drawerPriceItems(const std::string& label, const std::optional<std::string>& value);
// A label and value row of a history card.
Gtk::Widget* mapRow(const std::string& label, const std::string& value);

inline constexpr const char* kUnconfirmedClose =
    "The store did not confirm this close. Check with the store before closing again.";

// "Close Counter": the figures, the payment rows, the remark and the fixed button. The button
// calls onClose with nothing; the screen decides whether a close is sent.
class CloseCounterView : public Gtk::Box {
 public:
  explicit CloseCounterView(std::function<void()> onClose);

  void setFigures(const std::optional<CashDrawerModel>& drawer);
  // The line about a close of this drawer that the store has not confirmed.
  void setUnconfirmed(bool shown);
  // "Close Counter" is inactive once the counter was closed.
  void setCloseEnabled(bool enabled);
  AppTextField& remark() { return *remark_; }

 private:
  Gtk::Button* button_ = nullptr;
  Gtk::Label* unconfirmed_ = nullptr;
  Gtk::Box* figures_ = nullptr;
  AppTextField* remark_ = nullptr;
};

// One of today's orders with what the drawer kept of it; shaded rows lie on the theme's
// container colour.
Gtk::Widget* TodayOrderItem(const OrdersData& order, double kept, bool shaded);

// "Today Cash": the figures, "Today's Sale" and today's orders (or the empty picture).
class TodayCashView : public Gtk::ScrolledWindow {
 public:
  TodayCashView();
  // kept: per order, what the drawer kept of it (an order past its end shows 0).
  void update(const std::optional<CashDrawerModel>& drawer, const std::vector<OrdersData>& orders,
              const std::vector<double>& kept);

 private:
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
};

// "Sale History": one card per closed drawer, oldest first, or the shared empty view.
class PosSaleHistoryView : public Gtk::ScrolledWindow {
 public:
  PosSaleHistoryView();
  void update(const std::vector<DrawerAmount>& history);

 private:
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
};

}  // namespace till
