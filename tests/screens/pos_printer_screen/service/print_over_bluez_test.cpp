// A receipt from the service through BluezCentral to the fake BlueZ on a private bus: what
// the printer's characteristic receives is the builder's receipt, byte for byte, in writes
// of the kind its flags allow, with the pause between chunks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/bluetooth/bluez_central.h"
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"
#include "screens/pos_printer_screen/service/receipt_screen.h"
#include "screens/support/loopback_store.h"
#include "support/fake_bluez.h"
#include "support/process_state.h"
#include "support/test_env.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPrinter = "11:22:33:44:55:66";
// BlueZ builds a device's object path from its address with underscores for the colons, so this
// must change together with kPrinter.
constexpr const char* kPrinterPath = "/org/bluez/hci0/dev_11_22_33_44_55_66";

// The real central talks over a private bus to a fake in another process, so real time passes here
// and each wait has a limit in seconds.
class PrintOverBluezTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProcessState();
    fake = std::make_unique<test::FakeBluez>();
    central = std::make_shared<BluezCentral>(fake->bus());
    context.currency = CurrencyDetails::fromJson(Json::parse(
        R"({"currency_format_symbol":"&pound;","currency_format":"%s%v","corvane_currency":"GBP"})"));
    context.logoPath = std::string(TILL_SOURCE_DIR) + "/assets/images/logo.png";
    settings.setBluetoothDeviceId("");
    // The callback hands out the same context that the test gives to the builder, which is what
    // makes the two receipts comparable.
    service = std::make_unique<BluetoothPrinterService>(central, settings, [this] { return context; });
  }
  void TearDown() override {
    service.reset();
    central.reset();
    // What the central left on the loop runs while the bus is still there; only then does the fake
    // go.
    runPendingWork();
    fake.reset();
    test::resetProcessState();
  }
  // Everything the printer received, in order.
  std::vector<std::uint8_t> received() {
    std::vector<std::uint8_t> all;
    for (const auto& w : fake->writes()) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
  }

  AppStoragePref& settings = (test::controllerSuite(), appStoragePref());
  std::unique_ptr<test::FakeBluez> fake;
  std::shared_ptr<BluezCentral> central;
  std::unique_ptr<BluetoothPrinterService> service;
  ReceiptContext context;
};

TEST_F(PrintOverBluezTest, TheReceiptReachesThePrinterByteForByte) {
  const OrdersData order = OrdersData::fromJson(Json::parse(
      R"({"id":42,"currency":"&pound;","billing":{"fname":"Ann","lname":"Lee","phone":"555"},
          "order_date":"2026-12-14","products":[{"product_name":"Tea","qty":2,"total_price":"12.5"}],
          "cart_subtotal":"25.00","order_total":"25.00","cashPay_html":"30","balance":"5.00"})"));
  // The expected bytes come from the builder itself, so this test judges the transport alone; the
  // layout is checked in the builder's own tests.
  const ReceiptBytes expected = generateReceiptBytes(&order, nullptr, context);
  // The picture takes 3,199 bytes by itself, so a receipt this long must contain it.
  ASSERT_GT(expected.size(), 3200u) << "the logo is in";

  struct Row {
    std::vector<const char*> flags;
    const char* type;
  };
  // The flags of the characteristic decide the type BlueZ is asked for: a "command" gets no answer
  // from the printer, a "request" is acknowledged.
  for (const Row& row : {Row{{"read", "write-without-response"}, "command"}, Row{{"write"}, "request"}}) {
    SCOPED_TRACE(row.type);
    if (std::string(row.type) == "request") {  // a fresh BlueZ for the second printer
      // Taken down in the same order as in TearDown, so that nothing of the old central is left
      // when its bus goes.
      service.reset();
      central.reset();
      runPendingWork();
      fake = std::make_unique<test::FakeBluez>();
      central = std::make_shared<BluezCentral>(fake->bus());
      service = std::make_unique<BluetoothPrinterService>(central, settings, [this] { return context; });
    }
    fake->addPrinter(kPrinter, "PT-210", -40, row.flags);
    ASSERT_TRUE(test::await(service->connectToDevice({kPrinter}), std::chrono::seconds(20)));
    EXPECT_EQ(settings.getBluetoothDeviceId(), kPrinter);

    test::ReceiptScreen screen;
    test::await(service->printInvoice(order, std::nullopt, screen), std::chrono::seconds(30));
    EXPECT_TRUE(screen.bars.empty()) << screen.bars.front();
    EXPECT_EQ(received(), expected);
    const auto writes = fake->writes();
    // Rounds up to whole chunks: 3,400 bytes give 3,655 / 256 = 14 writes, of which the last is a
    // short one.
    ASSERT_EQ(writes.size(), (expected.size() + 255) / 256);
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].type, row.type);
      EXPECT_EQ(writes[i].path, std::string(kPrinterPath) + "/service000a/char000b");
      // The pause after each chunk (a little slack for the clocks of two processes).
      if (i > 0) {
        // The times are in seconds, so 0.018 allows 2 ms less than the pause of 20 ms.
        EXPECT_GE(writes[i].at - writes[i - 1].at, 0.018);
      }
    }
  }
}

TEST_F(PrintOverBluezTest, ThePrinterChosenEarlierIsConnectedAgainForAReceiptOrTheScreenIsTold) {
  fake->addPrinter(kPrinter, "PT-210", -40, {"write-without-response"});
  // Only the id is stored and nothing is connected, so the print job has to bring the connection
  // about by itself.
  settings.setBluetoothDeviceId(kPrinter);
  test::ReceiptScreen screen;
  test::await(
      service->printInvoice(
          std::nullopt, OfflineOrderModel::fromJson(Json::parse(R"({"zephId":"zeph_1","offlineOrders":{}})")),
          screen),
      std::chrono::seconds(30));
  EXPECT_TRUE(screen.bars.empty()) << screen.bars.front();
  EXPECT_TRUE(service->holdsPrinter());
  EXPECT_FALSE(received().empty());

  // A printer that went away: the first chunk fails and the screen hears why.
  fake->knob((std::string(kPrinterPath) + "/service000a/char000b").c_str(), "fail_write_at",
             std::to_string(fake->writes().size() + 1).c_str());
  // The write set to fail is one past those already made, counted over the life of the fake, so it
  // is this job's first chunk.
  test::await(
      service->printInvoice(
          std::nullopt, OfflineOrderModel::fromJson(Json::parse(R"({"zephId":"zeph_2","offlineOrders":{}})")),
          screen),
      std::chrono::seconds(30));
  // The first job added no bar, so this one comes from the failed job.
  ASSERT_EQ(screen.bars.size(), 1u);
  EXPECT_EQ(screen.bars[0], "Printing failed. Please check the printer connection. Not connected");
}

}  // namespace
}  // namespace till
