/*
 * Supplies the PDF for the two invoice previews and builds their routes. Each page keeps its own
 * order and passes its title and share choice to the base, which calls the makePdf(bool) override
 * for every build. Both overrides ignore the format asked for, so switching it builds the same
 * kind of document again.
 */
#include "screens/pos_order_confirmation_screen/views/pos_invoice_screen.h"

#include "helper/route_arguments.h"
#include "platform/console.h"
#include "screens/pos_order_confirmation_screen/invoice_pdf.h"

namespace till {

PosInvoiceScreen::PosInvoiceScreen(std::optional<OrdersData> order)
    : InvoicePreviewPage("PDF Page", true), order_(std::move(order)) {
  set_name("posInvoiceScreen");
  // Comes last because the build needs order_ and this class's makePdf, and neither is available
  // while the base constructor runs.
  start();
}

Task<std::string> PosInvoiceScreen::makePdf() {
  co_return onlineInvoicePdf(order_, InvoiceFonts::fromAppFonts());
}

Task<std::string> PosInvoiceScreen::makePdf(bool) { return makePdf(); }

PosOfflineInvoiceScreen::PosOfflineInvoiceScreen(std::optional<OfflineOrderModel> order)
    : InvoicePreviewPage("Invoice", false), order_(std::move(order)) {
  set_name("posOfflineInvoiceScreen");
  start();
}

Task<std::string> PosOfflineInvoiceScreen::makePdf(std::vector<CartModel> lines,
                                                   nlohmann::ordered_json discount) {
  co_return offlineInvoicePdf(order_, lines, discount, InvoiceFonts::fromAppFonts());
}

Task<std::string> PosOfflineInvoiceScreen::makePdf(bool) {
  // Without an order, or without its stored input, a default input is used, so a document is still
  // built.
  const CreateOrderInputModel input =
      order_ && order_->offlineOrders ? *order_->offlineOrders : CreateOrderInputModel{};
  auto problem = [](CreateOrderInputModel::Problem kind, const std::string& error) {
    consoleLine((kind == CreateOrderInputModel::Problem::discount ? "Error parsing offline discount: "
                                                                  : "Error parsing offline cart: ") +
                error);
  };
  // The decoded lines and discount go into the coroutine by value, so they outlast input, which
  // ends with this function.
  return makePdf(input.cartLines(problem), input.discountMap(problem));
}

RoutePage posInvoiceRoutePage(const RouteSettings& settings) {
  auto order = optionalArgument<OrdersData>(settings, "an order");
  // The builder holds its own copy of the order and gives each page it makes another.
  return RoutePage{{}, [order](RouteContext&) { return std::make_unique<PosInvoiceScreen>(order); }};
}

RoutePage posOfflineInvoiceRoutePage(const RouteSettings& settings) {
  auto order = optionalArgument<OfflineOrderModel>(settings, "an offline order");
  return RoutePage{{}, [order](RouteContext&) { return std::make_unique<PosOfflineInvoiceScreen>(order); }};
}

}  // namespace till
