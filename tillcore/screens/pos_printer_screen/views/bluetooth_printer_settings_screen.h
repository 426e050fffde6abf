#pragma once
// BluetoothPrinterSettingsScreen: where the cashier finds a Bluetooth LE receipt printer and
// connects it. It lists the named devices of the central's scan, strongest signal first,
// connects the chosen one through the receipt service (which keeps it for printing and for
// later runs) and disconnects the held printer. The screen keeps its own state; the scan
// goes on in the central, so an earlier scan's devices show at once.

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"

namespace till {

inline constexpr Millis kPrinterScanTimeout{10'000};

class BluetoothPrinterSettingsScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit BluetoothPrinterSettingsScreen(BluetoothPrinterService& service);
  // Stops the scan (not waited for).
  ~BluetoothPrinterSettingsScreen() override;

  const std::vector<BleScanResult>& visibleDevices() const { return visibleDevices_; }
  bool scanning() const { return scanning_; }
  bool busy() const { return busy_; }

 private:
  void setupScanListener();
  Task<> startScan();
  Task<> connectToDevice(BleDevice device);
  Task<> disconnectDevice();
  bool isConnectedPrinter(const BleDevice& device) const;
  void rebuild();
  Gtk::Widget* connectedCard();
  Gtk::Widget* deviceEntry(const BleScanResult& result);

  BluetoothPrinterService& service_;
  BleCentral& central_;
  std::vector<BleScanResult> visibleDevices_;
  bool scanning_ = false;
  bool busy_ = false;
  std::optional<std::string> connectingDeviceId_;
  Subscription resultsSubscription_;
  Subscription scanningSubscription_;
  Gtk::Box cardArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button* scanButton_ = nullptr;  // always enabled; its content follows the scan
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
};

// The route "/bluetoothPrinterSettings" (no argument), over the process-wide receipt
// service; the second form puts the page over another service (tests).
RoutePage bluetoothPrinterSettingsRoutePage(const RouteSettings& settings);
RoutePage bluetoothPrinterSettingsPage(BluetoothPrinterService& service);

}  // namespace till
