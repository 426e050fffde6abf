/*
 * Chooses one destination for an invoice and hands the order to it. printInvoice reads the stored
 * format and the Sunmi flag, printRoadFor turns these and the presence of the two orders into a
 * road, and the matching function in PrintTargets is called. The returned road tells which target
 * was chosen, not whether anything was printed.
 */
#include "screens/pos_order_confirmation_screen/print_dispatch.h"

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"
#include "screens/pos_printer_screen/service/printer_type.h"

namespace till {

PrintRoad printRoadFor(const std::string& printFormat, bool sunmiSupported, bool hasOnline, bool hasOffline) {
  const PrinterType type = PrinterType::fromValue(printFormat);
  // The order of these tests is the priority. With the Sunmi format but sunmiSupported false,
  // neither printer test matches, so an online order ends in OnlinePreview. The printer roads are
  // chosen without looking at hasOnline or hasOffline, so their targets must accept two empty
  // orders.
  if (type.kind == PrinterType::sunmiPrinter && sunmiSupported) return PrintRoad::Sunmi;
  if (type.kind == PrinterType::bluetoothPrinter) return PrintRoad::Bluetooth;
  if (hasOnline) return PrintRoad::OnlinePreview;
  if (hasOffline) return PrintRoad::OfflinePreview;
  return PrintRoad::Nothing;
}

PrintTargets PrintTargets::product(Navigator& navigator) {
  PrintTargets targets;
  targets.sunmi = [](const std::optional<OrdersData>& online,
                     const std::optional<OfflineOrderModel>& offline) {
    spawn(SunmiPrinterViewData::instance().printInvoice(online, offline));
  };
  targets.bluetooth = [](const std::optional<OrdersData>& online,
                         const std::optional<OfflineOrderModel>& offline, ReceiptCaller& caller) {
    spawn(BluetoothPrinterService::instance().printInvoice(online, offline, caller));
  };
  // Captures the navigator by reference, so it must outlive the returned targets.
  targets.onlinePreview = [&navigator](const OrdersData& order) {
    spawn(navigator.push(std::string(routes::kPosInvoiceScreen), order));
  };
  targets.offlinePreview = [&navigator](const OfflineOrderModel& order) {
    spawn(navigator.push(std::string(routes::kPosOfflineInvoice), order));
  };
  return targets;
}

PrintRoad printInvoice(const AppStoragePref& settings, const std::optional<OrdersData>& online,
                       const std::optional<OfflineOrderModel>& offline, ReceiptCaller& caller,
                       const PrintTargets& targets) {
  const PrintRoad road = printRoadFor(settings.getPrintFormat(), settings.isSunmiSupported(),
                                      online.has_value(), offline.has_value());
  switch (road) {
    case PrintRoad::Sunmi:
      targets.sunmi(online, offline);
      break;
    case PrintRoad::Bluetooth:
      targets.bluetooth(online, offline, caller);
      break;
    case PrintRoad::OnlinePreview:
      // The optional holds a value here, because printRoadFor returns OnlinePreview only when
      // hasOnline is true; OfflinePreview below relies on hasOffline in the same way.
      targets.onlinePreview(*online);
      break;
    case PrintRoad::OfflinePreview:
      targets.offlinePreview(*offline);
      break;
    case PrintRoad::Nothing:
      break;
  }
  return road;
}

}  // namespace till
