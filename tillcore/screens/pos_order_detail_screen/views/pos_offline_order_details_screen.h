#pragma once
// PosOfflineOrderDetailsScreen: one order taken offline that waits for a resynchronisation:
// its local key and day, its cart lines, the price details computed from them, its note, the
// stored customer's payment information and address, and "Print Invoice". The route gives
// it a PosOrderDetailsBloc, to which it sends nothing.

#include <gtkmm.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "platform/async/lifetime.h"
#include "platform/ui/navigator.h"
#include "screens/pos_order_confirmation_screen/print_dispatch.h"
#include "screens/pos_printer_screen/views/screen_receipt_caller.h"

namespace till {

// What the page takes from the order once, when it opens.
struct OfflineOrderView {
  std::vector<CartModel> cartLines;  // empty when the cart text is absent, not JSON or no list
  nlohmann::ordered_json discount = nlohmann::ordered_json::object();  // empty unless a map
  std::string currencySymbol;  // the order's, only when the cart has lines
  double subtotal = 0;
  // Each line's tax as its receipt row shows it, summed. The order carries no coupon; the
  // coupon of the sale in progress is not this order's.
  double tax = 0;
};
OfflineOrderView offlineOrderView(const OfflineOrderModel& order);

class PosOfflineOrderDetailsScreen : public Gtk::Box, public LifetimeOwner {
 public:
  PosOfflineOrderDetailsScreen(RouteContext& context, OfflineOrderModel order);

 private:
  Gtk::Widget* priceView();

  OfflineOrderModel order_;
  OfflineOrderView view_;
  ScreenReceiptCaller caller_{*this};
  PrintTargets printTargets_;
};

// The route "/posOfflineOrderDetailsScreen": an OfflineOrderModel, with a new PosOrderDetailsBloc.
RoutePage posOfflineOrderDetailsRoutePage(const RouteSettings& settings);

}  // namespace till
