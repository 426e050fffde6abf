#pragma once
// PosOrderConfirmationPage: right after a sale, online or offline. Thanks the customer,
// repeats the sale's amounts as the order holds them (each part of a split tender on its own
// row), and offers "Back To Home" and, unless the store's invoice option
// is "disabled", "Print Invoice" through the print dispatch. Leaving, by the button or the
// back keys (Escape, Alt+Left), resets the breakdown and makes the dashboard the only page.

#include <gtkmm.h>

#include <optional>
#include <string>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "helper/sale_figures.h"
#include "platform/ui/navigator.h"
#include "screens/pos_printer_screen/views/screen_receipt_caller.h"

namespace till {

class PosOrderConfirmationPage : public Gtk::Box {
 public:
  PosOrderConfirmationPage(RouteContext& context, std::optional<OrdersData> order,
                           std::optional<OfflineOrderModel> offlineOrder);

  // Prints the receipt unless invoices are switched off; returns at once.
  void printInvoice();
  // "Back To Home" and the back keys.
  void backToHome();

  // The sale's figures the rows show: the created order's, else the kept one's.
  const SaleFigures& figures() const { return figures_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  Navigator& navigator_;
  std::optional<OrdersData> order_;
  std::optional<OfflineOrderModel> offlineOrder_;
  SaleFigures figures_;
  ScreenReceiptCaller receiptCaller_{*this};
};

// The route "/PosOrderConfirmationPage": a map {"orderModel", "offlineOrderModel"}, each an
// order or none.
RoutePage posOrderConfirmationRoutePage(const RouteSettings& settings);

}  // namespace till
