#pragma once
// BluetoothPrinterService: prints the receipt of a finished sale on a Bluetooth LE ESC/POS
// printer. It holds the connected printer for the whole run, reconnects to the one chosen
// earlier (also in an earlier run) when a receipt is to be printed and none is held, and
// writes the receipt in chunks of 256 bytes with a pause of 20 ms after each.
//
// Receipts print one at a time, in the order they were asked for: a second receipt waits
// until the first one has been written, so two jobs never mix their chunks. A job stays on
// the printer it started on, whatever is connected while it runs.
//
// SunmiPrinterViewData: the print target of a built-in Sunmi printer, which this system has
// no driver for; printing there does nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_model.h"
#include "platform/async/lifetime.h"
#include "platform/async/serial_queue.h"
#include "platform/async/task.h"
#include "platform/bluetooth/ble_central.h"
#include "screens/pos_printer_screen/service/receipt_builder.h"

namespace till {

class AppStoragePref;

// The screen that asked for a receipt. The service tells it failures only while it lives.
class ReceiptCaller : public LifetimeOwner {
 public:
  virtual ~ReceiptCaller() = default;
  // A red message bar at the bottom of the screen for 4 s.
  virtual void showPrintFailure(const std::string& text) = 0;
};

class BluetoothPrinterService {
 public:
  static constexpr Millis kConnectTimeout{10'000};
  static constexpr std::size_t kChunkSize = 256;
  static constexpr Millis kChunkPause{20};

  // The process-wide service over the system's Bluetooth central; never released.
  static BluetoothPrinterService& instance();

  // receiptContext is read for every receipt (the settings and the logo by default).
  BluetoothPrinterService(std::shared_ptr<BleCentral> central, AppStoragePref& settings,
                          std::function<ReceiptContext()> receiptContext = ReceiptContext::fromSettings);
  BluetoothPrinterService(const BluetoothPrinterService&) = delete;
  BluetoothPrinterService& operator=(const BluetoothPrinterService&) = delete;

  // Prints the online order's receipt, else the offline order's. Never fails: a failure is
  // a console line and, while the caller lives, its message bar. Callers need not wait.
  Task<void> printInvoice(std::optional<OrdersData> order, std::optional<OfflineOrderModel> offline,
                          ReceiptCaller& caller);
  // Connects the stored printer again; false when there is none or it cannot be reached.
  Task<bool> tryReconnect();
  // True when the device was connected and has a characteristic that takes writes; the
  // service then holds it (instead of whatever it held) and stores it for later runs.
  Task<bool> connectToDevice(BleDevice device);
  // Forgets the printer: disconnected when held, nothing held, nothing stored.
  Task<void> disconnect();

  // A printer is held: a device and its characteristic.
  bool holdsPrinter() const { return printerDevice && printerCharacteristic; }
  const std::optional<BleDevice>& heldDevice() const { return printerDevice; }
  // The held device's platform name ("" when none is held or it has no name).
  std::string heldDeviceName() const;
  BleCentral& central() { return *central_; }

  // The bytes in chunks, each followed by the pause, all to the printer held when it starts;
  // fails with the first write error.
  Task<void> sendBytes(ReceiptBytes bytes);

 private:
  struct CallerRef {
    Guard alive;
    ReceiptCaller* caller;
    void tell(const std::string& text) const;
  };
  Task<void> runJob(std::optional<OrdersData> order, std::optional<OfflineOrderModel> offline,
                    CallerRef caller);

  std::optional<BleDevice> printerDevice;
  std::optional<BleCharacteristic> printerCharacteristic;
  std::shared_ptr<BleCentral> central_;
  AppStoragePref& settings_;
  std::function<ReceiptContext()> receiptContext_;
  SerialQueue jobs_;
};

class SunmiPrinterViewData {
 public:
  static SunmiPrinterViewData& instance();
  // Completes at once; nothing is printed.
  Task<void> printInvoice(const std::optional<OrdersData>& order,
                          const std::optional<OfflineOrderModel>& offline);
};

}  // namespace till
