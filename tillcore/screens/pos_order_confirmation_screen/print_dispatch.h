#pragma once
// The one way a finished sale's invoice is printed: the confirmation page and both order
// details pages hand their order here. The stored print format, read at the tap, picks the
// target: the built-in Sunmi printer's hook (only where the till says it has one), the
// Bluetooth receipt printer, or the PDF preview of the online or offline invoice.

#include <functional>
#include <optional>
#include <string>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"

namespace till {

class AppStoragePref;
class Navigator;
class ReceiptCaller;

enum class PrintRoad { Sunmi, Bluetooth, OnlinePreview, OfflinePreview, Nothing };

// The road for a format: "Sunmi Printer" while the till has one, "Bluetooth Printer", else
// the preview of the online order when there is one, else of the offline one.
PrintRoad printRoadFor(const std::string& printFormat, bool sunmiSupported, bool hasOnline, bool hasOffline);

// Where each road ends. The product's targets call the printer services (not awaited) and
// push the preview routes; tests put their own in.
struct PrintTargets {
  std::function<void(const std::optional<OrdersData>&, const std::optional<OfflineOrderModel>&)> sunmi;
  std::function<void(const std::optional<OrdersData>&, const std::optional<OfflineOrderModel>&,
                     ReceiptCaller&)>
      bluetooth;
  std::function<void(const OrdersData&)> onlinePreview;
  std::function<void(const OfflineOrderModel&)> offlinePreview;

  static PrintTargets product(Navigator& navigator);
};

// Returns at once; the printers report their own failures to the caller.
PrintRoad printInvoice(const AppStoragePref& settings, const std::optional<OrdersData>& online,
                       const std::optional<OfflineOrderModel>& offline, ReceiptCaller& caller,
                       const PrintTargets& targets);

}  // namespace till
