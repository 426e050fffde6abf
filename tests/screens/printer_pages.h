#pragma once
// The two printer pages over a receipt service of the test's own, on a FakeBleCentral, in
// place of the process-wide service: install() puts both routes over it.

#include <memory>

#include "Database/app_storage.h"
#include "platform/async/loop.h"
#include "screens/pos_printer_screen/views/bluetooth_printer_settings_screen.h"
#include "screens/pos_printer_screen/views/pos_printer_screen.h"
#include "screens_fixture.h"
#include "support/fake_ble_central.h"

namespace till::test {

struct FakePrinterPages {
  std::shared_ptr<FakeBleCentral> central = std::make_shared<FakeBleCentral>();
  std::unique_ptr<BluetoothPrinterService> service;

  void install(ScreensTest& test) {
    service = std::make_unique<BluetoothPrinterService>(central, appStoragePref(), [] {
      ReceiptContext context;
      context.logoPath = "/nonexistent/logo.png";
      return context;
    });
    test.overrideRoute("/posPrinterScreen", posPrinterPage(*service));
    test.overrideRoute("/bluetoothPrinterSettings", bluetoothPrinterSettingsPage(*service));
  }
  // A printer held by the service: connected through it.
  void holdPrinter(const std::string& id, const std::string& name) {
    central->addPrinter(id, name, {FakeBleCentral::service("svc", {"w"})});
    Task<bool> connected = service->connectToDevice({id});
    runPendingWork();
    if (!connected.done() || !connected.result())
      throw std::runtime_error("the fake printer did not connect");
  }
};

}  // namespace till::test
