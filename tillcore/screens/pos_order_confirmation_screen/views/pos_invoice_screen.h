#pragma once
// The invoice previews: PosInvoiceScreen ("PDF Page") for an order from the server, which can
// also be shared as "document.pdf", and PosOfflineInvoiceScreen ("Invoice") for an order
// kept offline, whose cart and discount texts are decoded again at every build.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "platform/ui/navigator.h"
#include "screens/pos_order_confirmation_screen/views/invoice_preview_page.h"

namespace till {

class PosInvoiceScreen : public InvoicePreviewPage {
 public:
  explicit PosInvoiceScreen(std::optional<OrdersData> order);
  // The document: one A4 portrait page whatever format is asked for.
  Task<std::string> makePdf();
  Task<std::string> makePdf(bool landscape) override;

 private:
  std::optional<OrdersData> order_;
};

class PosOfflineInvoiceScreen : public InvoicePreviewPage {
 public:
  explicit PosOfflineInvoiceScreen(std::optional<OfflineOrderModel> order);
  Task<std::string> makePdf(std::vector<CartModel> lines, nlohmann::ordered_json discount);
  // Decodes the order's cart and discount texts again, then builds.
  Task<std::string> makePdf(bool landscape) override;

 private:
  std::optional<OfflineOrderModel> order_;
};

// "/posInvoiceScreen": an OrdersData or nothing.
RoutePage posInvoiceRoutePage(const RouteSettings& settings);
// "/posOfflineInvoice": an OfflineOrderModel or nothing.
RoutePage posOfflineInvoiceRoutePage(const RouteSettings& settings);

}  // namespace till
