/*
 * Runs the printer service on a fake Bluetooth central, a fake clock and a captured console, and
 * checks the chunks written, their times, the messages on the screen and the stored device id. A
 * test connects a printer or stores an id, starts a task and then pumps it with finish, because
 * nothing moves until the loop runs and the clock is advanced. The settings store outlives a
 * single test, so the stored printer is blanked before each new service is built. Times can be
 * compared exactly, since no real time enters.
 */
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "screens/pos_printer_screen/service/receipt_screen.h"
#include "screens/support/loopback_store.h"
#include "support/console_capture.h"
#include "support/fake_ble_central.h"
#include "support/process_state.h"
#include "support/test_env.h"

namespace till {
namespace {

using test::FakeBleCentral;

class PrinterServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProcessState();
    clock = std::make_shared<FakeClock>();
    setClock(clock);
    // The store is shared by the tests, so an id left by an earlier one would make a print job
    // here try to reconnect.
    settings.setBluetoothDeviceId("");
    settings.setBluetoothDeviceName("");
    central = std::make_shared<FakeBleCentral>();
    // The service calls this back for the data of a receipt, so receiptsBuilt stays 0 for a job
    // that ends before building. The logo path names no file, which keeps picture bytes out of the
    // chunks.
    service = std::make_unique<BluetoothPrinterService>(central, settings, [this] {
      ++receiptsBuilt;
      ReceiptContext c;
      c.logoPath = "/nonexistent/logo.png";
      return c;
    });
  }
  void TearDown() override {
    // The service goes first, while the clock and loop it was built on still stand; its callback
    // also points into this fixture.
    service.reset();
    test::resetProcessState();
  }

  // Runs the task on the fake clock, moving time in steps of the chunk pause.
  template <class T>
  void finish(const Task<T>& task) {
    // 2000 rounds of 10 ms give a task 20 s of fake time, twice the 10 s connection limit. A task
    // that hangs therefore ends in a failed assertion and not in an endless loop.
    for (int i = 0; i < 2000 && !task.done(); ++i) {
      // Ready work runs before time moves, and the clock stops once the task is done, so nowMs()
      // after finish is the moment of completion to within one step of 10 ms.
      runPendingWork();
      if (!task.done()) clock->advance(Millis(10));
    }
    // A fatal assertion returns from finish alone, and it compiles only in a function that returns
    // void; results are therefore read by the caller.
    ASSERT_TRUE(task.done());
  }
  bool connectPrinter(std::vector<BleService> services, const std::string& id = "AA:BB:CC:DD:EE:01",
                      const std::string& name = "PT-210") {
    central->addPrinter(id, name, std::move(services));
    Task<bool> t = service->connectToDevice({id});
    finish(t);
    return t.result();
  }
  bool hasLine(std::string_view start) const {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test and
    // the reason after the prefix may vary.
    return std::any_of(console.lines().begin(), console.lines().end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }

  // The suite's settings store, opened once in its documents sandbox.
  AppStoragePref& settings = (test::controllerSuite(), appStoragePref());
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<FakeBleCentral> central;
  std::unique_ptr<BluetoothPrinterService> service;
  test::ConsoleCapture console;
  int receiptsBuilt = 0;
};

TEST_F(PrinterServiceTest, BytesGoInChunksOf256WithAPauseOf20msAfterEach) {
  ASSERT_TRUE(connectPrinter({FakeBleCentral::service("s1", {"n"})}));
  struct Case {
    std::size_t size;
    std::vector<std::size_t> chunks;
  };
  // The sizes lie around multiples of 256: 257 leaves a last chunk of 1, 513 gives 256 + 256 + 1,
  // and 0 must write nothing at all.
  const Case cases[] = {{0, {}}, {1, {1}}, {255, {255}}, {256, {256}}, {257, {256, 1}}, {513, {256, 256, 1}}};
  for (const Case& c : cases) {
    central->writes.clear();
    ReceiptBytes bytes(c.size);
    // The cast wraps after 255, so the values within one full chunk all differ and a lost or
    // swapped byte shows up in written().
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const std::int64_t start = clock->nowMs();
    Task<void> t = service->sendBytes(bytes);
    finish(t);
    EXPECT_EQ(central->chunkSizes(), c.chunks) << c.size;
    EXPECT_EQ(central->written(), bytes) << c.size;
    // Chunk k leaves exactly 20 × k ms after the start: 0, 20 and 40 ms for 513 bytes. The 10 ms
    // steps of finish land on each of these times.
    for (std::size_t k = 0; k < central->writes.size(); ++k)
      EXPECT_EQ(central->writes[k].atMs - start, static_cast<std::int64_t>(20 * k))
          << c.size << " chunk " << k;
    // The last chunk is followed by its pause as well: 257 bytes keep the task busy for at least
    // 40 ms although the last write went out at 20 ms.
    EXPECT_EQ(clock->nowMs() - start >= static_cast<std::int64_t>(20 * c.chunks.size()), true) << c.size;
  }
}

TEST_F(PrinterServiceTest, TheFirstWritableCharacteristicIsTakenAndItsFlagsChooseTheWrite) {
  struct Case {
    std::vector<BleService> services;
    std::string chosen;
    bool withoutResponse;
  };
  // Each string holds the write flags of one characteristic, which is named by its place in the
  // service: {"", "n"} makes s1/char0 unwritable and s1/char1 the choice. With both flags, "wn",
  // the write without response is taken.
  const Case cases[] = {
      {{FakeBleCentral::service("s1", {"", "n"})}, "s1/char1", true},
      {{FakeBleCentral::service("s1", {"w"})}, "s1/char0", false},
      {{FakeBleCentral::service("s1", {"wn"})}, "s1/char0", true},
      // The first service has no writable characteristic; no preference between the kinds.
      {{FakeBleCentral::service("s1", {"", ""}), FakeBleCentral::service("s2", {"w", "n"})},
       "s2/char0",
       false},
  };
  for (const Case& c : cases) {
    // Each connection replaces the printer of the case before, so a choice kept from the earlier
    // one would fail here.
    ASSERT_TRUE(connectPrinter(c.services));
    central->writes.clear();
    // 300 bytes make two chunks, 256 and 44, so the choice is seen to hold beyond the first write.
    Task<void> t = service->sendBytes(ReceiptBytes(300, 0x41));
    finish(t);
    ASSERT_EQ(central->writes.size(), 2u);
    for (const auto& w : central->writes) {
      EXPECT_EQ(w.characteristic, c.chosen);
      EXPECT_EQ(w.withoutResponse, c.withoutResponse);
    }
  }
  EXPECT_EQ(settings.getBluetoothDeviceId(), "AA:BB:CC:DD:EE:01");
  EXPECT_TRUE(hasLine("Bluetooth printer connected: PT-210"));
}

TEST_F(PrinterServiceTest, APrinterWithoutAWritableCharacteristicIsDisconnectedAndNothingChanges) {
  ASSERT_TRUE(connectPrinter({FakeBleCentral::service("s1", {"w"})}, "AA:BB:CC:DD:EE:01", "Old"));
  EXPECT_FALSE(connectPrinter({FakeBleCentral::service("s1", {"", ""})}, "AA:BB:CC:DD:EE:02", "ReadOnly"));
  // The link had to be opened to read the services, so it must be closed again when none of them
  // can be written.
  EXPECT_EQ(central->calls.back(), "disconnect AA:BB:CC:DD:EE:02");
  EXPECT_EQ(service->heldDevice(), BleDevice{"AA:BB:CC:DD:EE:01"});
  EXPECT_EQ(settings.getBluetoothDeviceId(), "AA:BB:CC:DD:EE:01");

  // A failed connection or discovery: false, a console line, the held printer stays.
  central->devices["AA:BB:CC:DD:EE:03"] = {"Off", -60, {}, FakeBleCentral::Connect::fail};
  Task<bool> off = service->connectToDevice({"AA:BB:CC:DD:EE:03"});
  finish(off);
  EXPECT_FALSE(off.result());
  EXPECT_TRUE(hasLine("Error connecting to Bluetooth printer: Page Timeout"));
  // This device accepts the connection and fails afterwards, during discovery; the answer is false
  // all the same.
  central->devices["AA:BB:CC:DD:EE:04"] = {"Odd", -60, {}, FakeBleCentral::Connect::ok, true};
  Task<bool> odd = service->connectToDevice({"AA:BB:CC:DD:EE:04"});
  finish(odd);
  EXPECT_FALSE(odd.result());
  EXPECT_TRUE(service->holdsPrinter());
  EXPECT_EQ(service->heldDeviceName(), "Old");
}

TEST_F(PrinterServiceTest, WithoutAPrinterTheCallerIsToldAndNothingIsBuilt) {
  test::ReceiptScreen screen;
  Task<void> t = service->printInvoice(OrdersData{}, std::nullopt, screen);
  finish(t);
  EXPECT_EQ(screen.bars,
            std::vector<std::string>{"No Bluetooth printer connected. Please connect a printer first."});
  // The check for a printer comes before the receipt is built, so a till without one does no work
  // for it.
  EXPECT_EQ(receiptsBuilt, 0);
  EXPECT_TRUE(central->calls.empty()) << "no stored printer: nothing is tried";
}

TEST_F(PrinterServiceTest, TheStoredPrinterIsConnectedAgainOrTheCallerIsToldAfterTheLimit) {
  settings.setBluetoothDeviceId("AA:BB:CC:DD:EE:09");
  central->devices["AA:BB:CC:DD:EE:09"] = {
      "PT", -60, {FakeBleCentral::service("s", {"n"})}, FakeBleCentral::Connect::hang};
  test::ReceiptScreen screen;
  const std::int64_t start = clock->nowMs();
  Task<void> t = service->printInvoice(OrdersData{}, std::nullopt, screen);
  finish(t);
  // The hanging connection never answers, so only the limit can end it: 1000 steps of 10 ms, well
  // inside the 2000 that finish allows.
  EXPECT_EQ(clock->nowMs() - start, 10'000) << "the 10 s connection limit";
  EXPECT_EQ(screen.bars.size(), 1u);
  EXPECT_EQ(receiptsBuilt, 0);
  EXPECT_EQ(central->calls,
            (std::vector<std::string>{"deviceFromId AA:BB:CC:DD:EE:09", "connect AA:BB:CC:DD:EE:09"}));

  // A stored id that names no device.
  settings.setBluetoothDeviceId("not-an-address");
  // An id that cannot be turned into a device comes back as false with a console line; the
  // exception does not reach the caller.
  Task<bool> bad = service->tryReconnect();
  finish(bad);
  EXPECT_FALSE(bad.result());
  EXPECT_TRUE(hasLine("Could not recreate device from ID: Not a Bluetooth address: not-an-address"));

  // A device this central still has connected is taken as it is; the receipt prints.
  settings.setBluetoothDeviceId("AA:BB:CC:DD:EE:09");
  central->devices["AA:BB:CC:DD:EE:09"].connect = FakeBleCentral::Connect::ok;
  central->connected = {"AA:BB:CC:DD:EE:09"};
  central->calls.clear();
  Task<void> ok = service->printInvoice(OrdersData{}, std::nullopt, screen);
  finish(ok);
  // The first call is the connect itself: a device found among the connected ones is not recreated
  // from its stored id.
  EXPECT_EQ(central->calls.front(), "connect AA:BB:CC:DD:EE:09");
  EXPECT_EQ(receiptsBuilt, 1);
  EXPECT_FALSE(central->writes.empty());
  EXPECT_TRUE(hasLine("Invoice printed successfully via Bluetooth printer"));
  // The one bar is left from the timed-out job at the start of this test.
  EXPECT_EQ(screen.bars.size(), 1u) << "success is silent";
}

TEST_F(PrinterServiceTest, AWriteFailureEndsTheJobAndTheCallerIsToldWhileItLives) {
  ASSERT_TRUE(connectPrinter({FakeBleCentral::service("s1", {"n"})}));
  central->failWriteAt = 2;
  // Held by pointer so that it can be destroyed below while a job still refers to it.
  auto screen = std::make_unique<test::ReceiptScreen>();
  // Over 700 bytes: three chunks; the second one fails.
  nlohmann::ordered_json big = {{"id", 1}, {"pos_order_note", std::string(700, 'x')}};
  Task<void> t2 = service->printInvoice(OrdersData::fromJson(big), std::nullopt, *screen);
  finish(t2);
  ASSERT_EQ(screen->bars.size(), 1u);
  EXPECT_EQ(screen->bars[0], "Printing failed. Please check the printer connection. Not connected");
  // The refused write is not recorded, so only the first chunk is counted.
  EXPECT_EQ(central->writes.size(), 1u) << "the third chunk is not sent";
  EXPECT_TRUE(hasLine("Error writing chunk to Bluetooth printer: Not connected"));
  EXPECT_TRUE(hasLine("Error printing invoice via Bluetooth: Not connected"));
  // A failed write does not drop the printer; the next job can use it without connecting again.
  EXPECT_TRUE(service->holdsPrinter());

  // The screen is gone: no bar, the job still runs to its end.
  central->writes.clear();
  Task<void> t3 = service->printInvoice(OrdersData::fromJson(big), std::nullopt, *screen);
  // The job has been started but not finished, so it must notice by itself that the screen it was
  // given no longer exists.
  screen.reset();
  finish(t3);
  EXPECT_GE(central->writes.size(), 3u);
}

TEST_F(PrinterServiceTest, TwoJobsPrintWholeInTheOrderTheyCame) {
  ASSERT_TRUE(connectPrinter({FakeBleCentral::service("s1", {"n"})}));
  test::ReceiptScreen screen;
  nlohmann::ordered_json first = {{"id", 1}, {"pos_order_note", std::string(600, 'a')}};
  nlohmann::ordered_json second = {{"id", 2}, {"pos_order_note", std::string(600, 'b')}};
  Task<void> a = service->printInvoice(OrdersData::fromJson(first), std::nullopt, screen);
  // The second job starts while the first is unfinished. Pumping only b is enough, because b
  // cannot end before a has.
  Task<void> b = service->printInvoice(OrdersData::fromJson(second), std::nullopt, screen);
  finish(b);
  ASSERT_TRUE(a.done());
  const std::vector<std::uint8_t> all = central->written();
  const std::string text(all.begin(), all.end());
  // A run of 20 letters finds the note and no other word. The full 600 cannot be searched for,
  // since a note is cut to three printed lines.
  const std::size_t lastA = text.rfind(std::string(20, 'a'));
  const std::size_t firstB = text.find(std::string(20, 'b'));
  ASSERT_NE(firstB, std::string::npos);
  EXPECT_LT(lastA, firstB) << "the second receipt starts after the first one ended";
  EXPECT_LT(text.find("#1\n"), text.find("#2\n"));
}

TEST_F(PrinterServiceTest, APrinterConnectedWhileAReceiptPrintsTakesNoneOfItOnlyTheNextReceipt) {
  ASSERT_TRUE(connectPrinter({FakeBleCentral::service("first", {"n"})}, "AA:BB:CC:DD:EE:01", "First"));
  central->addPrinter("AA:BB:CC:DD:EE:02", "Second", {FakeBleCentral::service("second", {"w"})});
  nlohmann::ordered_json order = {{"id", 1}, {"products", nlohmann::ordered_json::array()}};
  for (int i = 0; i < 40; ++i)
    order["products"].push_back(
        {{"product_name", "Tea " + std::to_string(i)}, {"qty", 1}, {"total_price", "1"}});
  test::ReceiptScreen screen;
  Task<void> job = service->printInvoice(OrdersData::fromJson(order), std::nullopt, screen);
  // The pump stops as soon as two chunks are out, which finish could not do. The second leaves at
  // 20 ms, so 100 rounds, one second, are ample.
  for (int i = 0; i < 100 && central->writes.size() < 2; ++i) {
    runPendingWork();
    if (central->writes.size() < 2) clock->advance(Millis(10));
  }
  ASSERT_EQ(central->writes.size(), 2u);
  // Two chunks are out when the cashier connects another printer in the settings.
  Task<bool> connected = service->connectToDevice({"AA:BB:CC:DD:EE:02"});
  // The job shares the loop and the clock, so its chunks may go on leaving while the second
  // printer is being connected.
  finish(connected);
  ASSERT_TRUE(connected.result());
  finish(job);
  EXPECT_TRUE(screen.bars.empty());
  ASSERT_GT(central->writes.size(), 4u);
  // The job keeps the device, characteristic and kind of write it started with, also for the
  // chunks sent after the switch.
  for (const auto& w : central->writes) {
    EXPECT_EQ(w.device, "AA:BB:CC:DD:EE:01");
    EXPECT_EQ(w.characteristic, "first/char0");
    EXPECT_TRUE(w.withoutResponse);
  }
  const std::vector<std::uint8_t> whole = central->written();
  EXPECT_NE(std::string(whole.begin(), whole.end()).find("Tea 39"), std::string::npos) << "the whole receipt";

  // The next receipt goes to the printer now held.
  central->writes.clear();
  Task<void> next = service->printInvoice(OrdersData::fromJson(order), std::nullopt, screen);
  finish(next);
  ASSERT_FALSE(central->writes.empty());
  for (const auto& w : central->writes) {
    EXPECT_EQ(w.device, "AA:BB:CC:DD:EE:02");
    EXPECT_EQ(w.characteristic, "second/char0");
    EXPECT_FALSE(w.withoutResponse);
  }
}

TEST_F(PrinterServiceTest, DisconnectForgetsThePrinterEvenWhenTheCentralFails) {
  ASSERT_TRUE(connectPrinter({FakeBleCentral::service("s1", {"n"})}));
  central->disconnectFails = true;
  Task<void> t = service->disconnect();
  finish(t);
  EXPECT_FALSE(service->holdsPrinter());
  // The stored id must go too, or the next receipt would reconnect the printer that was just given
  // up.
  EXPECT_EQ(settings.getBluetoothDeviceId(), "");
  EXPECT_TRUE(hasLine("Error disconnecting Bluetooth printer: Disconnect refused"));
  // The next receipt tries no connection.
  central->calls.clear();
  test::ReceiptScreen screen;
  Task<void> p = service->printInvoice(OrdersData{}, std::nullopt, screen);
  finish(p);
  EXPECT_TRUE(central->calls.empty());
  EXPECT_EQ(screen.bars.size(), 1u);
}

TEST(SunmiPrinter, PrintingDoesNothingAndCompletesAtOnce) {
  Task<void> t = SunmiPrinterViewData::instance().printInvoice(OrdersData{}, OfflineOrderModel{});
  // Neither the loop nor a clock is driven here, so the task must already be complete when it is
  // returned.
  EXPECT_TRUE(t.done());
  EXPECT_NO_THROW(t.result());
}

}  // namespace
}  // namespace till
