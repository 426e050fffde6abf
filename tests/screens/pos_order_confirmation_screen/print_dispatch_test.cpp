// The print dispatch: which target each stored format reaches, with the settings read at the tap.

#include "screens/pos_order_confirmation_screen/print_dispatch.h"

#include <gtest/gtest.h>

#include "../screens_fixture.h"
#include "Database/app_storage.h"
#include "platform/kvstore/kv_store.h"
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"

using namespace till;
using namespace till::test;

namespace {

// Stands in for the ReceiptCaller that printInvoice demands. It swallows a reported failure, so
// the test judges a print only by the target it reached.
struct NoCaller : ReceiptCaller {
  void showPrintFailure(const std::string&) override {}
};

// Bluetooth wins whatever the three flags say. The Sunmi format needs the sunmi flag as well, and
// that flag alone changes nothing: "A4 Page" with all three flags set still gives OnlinePreview.
// After those two, an online order goes before an offline one, and with neither the road is
// Nothing.
TEST(PrintRoad, FollowsTheFormatThenTheOrderGiven) {
  struct Row {
    const char* format;
    bool sunmi, online, offline;
    PrintRoad road;
  } rows[] = {
      {"Sunmi Printer", true, true, false, PrintRoad::Sunmi},
      {"Sunmi Printer", false, true, false, PrintRoad::OnlinePreview},
      {"Sunmi Printer", false, false, true, PrintRoad::OfflinePreview},
      {"Bluetooth Printer", false, false, false, PrintRoad::Bluetooth},
      {"Bluetooth Printer", true, false, true, PrintRoad::Bluetooth},
      {"A4 Page", true, true, true, PrintRoad::OnlinePreview},
      {"Letter", false, false, true, PrintRoad::OfflinePreview},
      {"A5 Page", false, false, false, PrintRoad::Nothing},
      {"bluetooth printer", false, false, true, PrintRoad::OfflinePreview},  // case counts
      {"", false, true, false, PrintRoad::OnlinePreview},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.format) + (row.sunmi ? " sunmi" : "") + (row.online ? " online" : "") +
                 (row.offline ? " offline" : ""));
    EXPECT_EQ(printRoadFor(row.format, row.sunmi, row.online, row.offline), row.road);
  }
}

class PrintDispatchTest : public ScreensTest {};

TEST_F(PrintDispatchTest, HandsTheOrdersToTheChosenTargetOnly) {
  std::vector<std::string> reached;
  PrintTargets targets;
  targets.sunmi = [&](auto&, auto&) { reached.push_back("sunmi"); };
  // The text records which orders arrived, so handing over both gives "bluetooth online offline".
  targets.bluetooth = [&](const std::optional<OrdersData>& online,
                          const std::optional<OfflineOrderModel>& offline, ReceiptCaller&) {
    reached.push_back(std::string("bluetooth") + (online ? " online" : "") + (offline ? " offline" : ""));
  };
  targets.onlinePreview = [&](const OrdersData&) { reached.push_back("online preview"); };
  targets.offlinePreview = [&](const OfflineOrderModel&) { reached.push_back("offline preview"); };
  NoCaller caller;
  OfflineOrderModel offline;
  OrdersData online;

  AppStoragePref& settings = appStoragePref();
  settings.setPrintFormat("Bluetooth Printer");
  printInvoice(settings, online, offline, caller, targets);
  settings.setPrintFormat("Sunmi Printer");  // no built-in printer stored: the preview
  // With no online order to prefer, the fallback from Sunmi ends at the offline preview.
  printInvoice(settings, std::nullopt, offline, caller, targets);
  // Written between two calls on the same settings object, so the next print reaches the Sunmi
  // target only if the value is read at that moment.
  KvStore::shared().container("configurationStorage").write("sunmiSupported", true);
  printInvoice(settings, online, std::nullopt, caller, targets);
  // The stored sunmi flag is still true here, yet without a format the print goes to a preview,
  // and the online order is taken although both are given.
  settings.setPrintFormat(std::nullopt);
  printInvoice(settings, online, offline, caller, targets);
  // Four prints leave exactly four entries, so a print that reached a second target would show up
  // as an extra one.
  EXPECT_EQ(reached, (std::vector<std::string>{"bluetooth online offline", "offline preview", "sunmi",
                                               "online preview"}));
}

}  // namespace
