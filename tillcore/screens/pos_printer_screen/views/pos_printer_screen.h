#pragma once
// PosPrinterScreen: "Select Printers", where the cashier chooses how invoices are printed (a
// page format for the PDF invoice or the Bluetooth receipt printer) and stores the choice
// under "printFormat". While the Bluetooth printer is chosen a box tells whether the receipt
// service holds a printer and leads to the Bluetooth printer settings.

#include <gtkmm.h>

#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/loop.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"
#include "screens/pos_printer_screen/service/printer_type.h"

namespace till {

class AppStoragePref;

// After "Save" with the Bluetooth printer and none held, the settings open this much later.
inline constexpr Millis kOpenPrinterSettingsPause{300};

class PosPrinterScreen : public Gtk::Box, public LifetimeOwner {
 public:
  PosPrinterScreen(RouteContext& context, BluetoothPrinterService& service);

  PrinterType selectedPrinter() const { return selectedPrinter_; }
  // The formats offered: all of them, the Sunmi printer only where the till has one.
  std::vector<PrinterType> availablePrinters() const;
  // The drop-down's choice: nothing is stored yet.
  void select(const PrinterType& printer);
  void save();

 private:
  void rebuildBluetoothBox();
  Gtk::Widget* buildBluetoothPrinterInfo();
  Task<> openPrinterSettings();

  Navigator& navigator_;
  BluetoothPrinterService& service_;
  AppStoragePref& settings_;
  PrinterType selectedPrinter_;
  Gtk::Box bluetoothBox_{Gtk::ORIENTATION_VERTICAL};
  // Dies with the screen: leaving within the pause opens nothing.
  Timer settingsTimer_;
};

// The route "/posPrinterScreen" (no argument), over the process-wide receipt service; the
// second form puts the page over another service (tests).
RoutePage posPrinterRoutePage(const RouteSettings& settings);
RoutePage posPrinterPage(BluetoothPrinterService& service);

}  // namespace till
