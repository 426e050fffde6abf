/*
 * Drives the Bluetooth central against a fake BlueZ, from scanning through connecting and
 * discovering services to writing and disconnecting. The fixture's helpers add devices and set
 * knobs on the fake, run the central's tasks to their end with a time limit, and then read back
 * which calls and writes the fake recorded. Devices have to be added before the central can
 * connect to them, and knobs set before the step they influence. The last test uses no fake and
 * gives the central a null bus.
 */
#include "platform/bluetooth/bluez_central.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/async/loop.h"
#include "support/fake_bluez.h"
#include "support/test_env.h"

namespace till {
namespace {

constexpr const char* kAdapterPath = "/org/bluez/hci0";
constexpr const char* kPrinter = "11:22:33:44:55:66";
// The path holds the address of kPrinter with underscores for the colons, so the two must be
// changed together.
constexpr const char* kPrinterPath = "/org/bluez/hci0/dev_11_22_33_44_55_66";

// A private bus with the fake BlueZ on it, started afresh for every test.
class BluezCentralTest : public ::testing::Test {
 protected:
  // The fake comes first because the central is built on its bus.
  void SetUp() override {
    fake = std::make_unique<test::FakeBluez>();
    central = std::make_unique<BluezCentral>(fake->bus());
  }
  // The reverse of the set-up: the central goes while its bus still exists, then what it left
  // queued on the loop runs, and only then does the fake go.
  void TearDown() override {
    central.reset();
    runPendingWork();
    fake.reset();
  }

  // The caller owns the reply and has to unref it, as the adapter check at the end of the scan
  // test does.
  GVariant* callOn(const char* path, const char* interface, const char* method, GVariant* params) {
    return fake->callOn(path, interface, method, params);
  }
  void mock(const char* method, GVariant* params) { fake->mock(method, params); }
  void addPrinter(const char* address, const char* name, int rssi, std::vector<const char*> flags) {
    fake->addPrinter(address, name, rssi, std::move(flags));
  }
  // The -1 tells GLib to count up to the null pointer. The strings are copied, and the floating
  // result is taken over by the g_variant_new call that receives it through "@as".
  static GVariant* strv(const char* one) {
    const gchar* list[] = {one, nullptr};
    return g_variant_new_strv(list, -1);
  }
  void knob(const char* path, const char* key, const char* value) { fake->knob(path, key, value); }
  using Written = test::FakeBluez::Written;
  std::vector<Written> writes() { return fake->writes(); }
  int callsOf(const char* path, const char* method) { return fake->callsOf(path, method); }
  // The 20 seconds exceed the default connect limit of 10, so a hanging connect is ended by the
  // central's own limit and not by the test's.
  template <class T>
  T run(Task<T> task) {
    return test::await(task, std::chrono::seconds(20));
  }
  void run(Task<void> task) { test::await(task, std::chrono::seconds(20)); }
  // Gives the exception's text, or an empty string when the task succeeds, so a check for a
  // non-empty text is also a check that it failed.
  std::string failureOf(Task<void> task) {
    try {
      run(std::move(task));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  Task<void> connect(Millis limit = Millis(10'000)) { return central->connect({kPrinter}, limit); }

  std::unique_ptr<test::FakeBluez> fake;
  std::unique_ptr<BluezCentral> central;
};

TEST_F(BluezCentralTest, AScanListsEveryDeviceHeardWithItsNameAndSignalAndKeepsTheList) {
  EXPECT_TRUE(run(central->adapterOn()));
  std::vector<BleScanResult> latest;
  bool scanning = false;
  // Each callback replaces the whole list, so a size of 3 means one list held all three devices.
  Subscription r = central->scanResults().listen([&](const std::vector<BleScanResult>& l) { latest = l; });
  Subscription s = central->isScanning().listen([&](bool on) { scanning = on; });
  run(central->startScan(Millis(10'000)));
  EXPECT_TRUE(test::runUntil([&] { return scanning; }));
  addPrinter(kPrinter, "PT-210", -40, {"write-without-response"});
  addPrinter("11:22:33:44:55:77", "Other", -70, {"write"});
  // BlueZ fills Alias from the address when a device has no name, so a nameless device shows which
  // of the two properties was read.
  addPrinter("11:22:33:44:55:88", "", -30, {"write"});
  ASSERT_TRUE(test::runUntil([&] { return latest.size() == 3; }));
  std::map<std::string, std::pair<std::string, int>> byId;
  for (const auto& e : latest) byId[e.device.id] = {e.name, e.rssi};
  EXPECT_EQ(byId[kPrinter], std::make_pair(std::string("PT-210"), -40));
  EXPECT_EQ(byId["11:22:33:44:55:77"], std::make_pair(std::string("Other"), -70));
  EXPECT_EQ(byId["11:22:33:44:55:88"], std::make_pair(std::string(""), -30)) << "Name, never Alias";
  EXPECT_EQ(callsOf(kAdapterPath, "StartDiscovery"), 1);

  run(central->stopScan());
  EXPECT_TRUE(test::runUntil([&] { return !scanning; }));
  EXPECT_EQ(callsOf(kAdapterPath, "StopDiscovery"), 1);
  // A new listener gets the list of the scan that ended.
  std::vector<BleScanResult> later;
  Subscription again = central->scanResults().listen([&](const std::vector<BleScanResult>& l) { later = l; });
  EXPECT_TRUE(test::runUntil([&] { return later.size() == 3; }));
  EXPECT_EQ(central->platformName({kPrinter}), "PT-210");

  // The central ends a scan by itself at its time-out.
  run(central->startScan(Millis(200)));
  // The flag is still false from the stopped scan, so without waiting for true first the next wait
  // would pass at once and prove nothing.
  EXPECT_TRUE(test::runUntil([&] { return scanning; }));
  EXPECT_TRUE(test::runUntil([&] { return !scanning; }, std::chrono::seconds(5)));
  // One stop came from stopScan and the second from the time-out.
  EXPECT_EQ(callsOf(kAdapterPath, "StopDiscovery"), 2);

  // The adapter switched off.
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "Powered", g_variant_new_boolean(FALSE));
  // Passing the builder to g_variant_new also ends it, so it needs no clearing; the reply does
  // need its unref.
  g_variant_unref(callOn(kAdapterPath, "org.freedesktop.DBus.Mock", "UpdateProperties",
                         g_variant_new("(sa{sv})", "org.bluez.Adapter1", &props)));
  EXPECT_FALSE(run(central->adapterOn()));
}

TEST_F(BluezCentralTest, ConnectDiscoverAndWriteWithTheKindTheFlagsAllow) {
  addPrinter(kPrinter, "PT-210", -40, {"read", "write-without-response"});
  // A write without response spends 3 bytes of the MTU on its header, so 23 leaves 20 for data.
  knob(kPrinterPath, "mtu", "23");
  run(connect());
  EXPECT_EQ(central->connectedDevices(), std::vector<BleDevice>{{kPrinter}});
  std::vector<BleService> services = run(central->discoverServices({kPrinter}));
  ASSERT_EQ(services.size(), 1u);
  ASSERT_EQ(services[0].characteristics.size(), 1u);
  const BleCharacteristic c = services[0].characteristics[0];
  EXPECT_EQ(c.handle, std::string(kPrinterPath) + "/service000a/char000b");
  EXPECT_TRUE(c.writeWithoutResponse);
  EXPECT_FALSE(c.write);

  // Holds each byte value once, zero included, so a piece handled as text or sent out of order
  // would break the comparison. 256 bytes make 12 full pieces of 20 and a last one of 16, 13 in
  // all.
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  run(central->write({kPrinter}, c, bytes, true));
  std::vector<Written> w = writes();
  // MTU 23: pieces of 20 bytes without response.
  ASSERT_EQ(w.size(), 13u);
  std::vector<std::uint8_t> all;
  for (const Written& piece : w) {
    EXPECT_LE(piece.bytes.size(), 20u);
    EXPECT_EQ(piece.type, "command");
    all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
  }
  EXPECT_EQ(all, bytes);
  // With response: one write of the whole block.
  run(central->write({kPrinter}, c, bytes, false));
  // The fake's record keeps growing: the 13 pieces from before plus this one request make 14.
  w = writes();
  ASSERT_EQ(w.size(), 14u);
  EXPECT_EQ(w.back().type, "request");
  EXPECT_EQ(w.back().bytes, bytes);

  run(central->disconnect({kPrinter}));
  EXPECT_TRUE(central->connectedDevices().empty());
  EXPECT_EQ(callsOf(kPrinterPath, "Disconnect"), 1);
}

TEST_F(BluezCentralTest, ServicesAndCharacteristicsComeInHandleOrder) {
  addPrinter(kPrinter, "PT-210", -40, {"read"});
  // Added out of order on purpose, next to service000a/char000b, which the fake's printer already
  // has. Sorting by handle puts 0008 before 000a before 0010, and char0011 before char0012.
  mock("AddCharacteristic",
       g_variant_new("(sss@as)", kPrinterPath, "service0010", "char0012", strv("write")));
  mock("AddCharacteristic",
       g_variant_new("(sss@as)", kPrinterPath, "service0010", "char0011", strv("write-without-response")));
  mock("AddCharacteristic",
       g_variant_new("(sss@as)", kPrinterPath, "service0008", "char0009", strv("notify")));
  run(connect());
  std::vector<BleService> services = run(central->discoverServices({kPrinter}));
  std::vector<std::string> order;
  for (const BleService& s : services)
    for (const BleCharacteristic& c : s.characteristics)
      order.push_back(c.handle.substr(c.handle.rfind("/service") + 1));
  EXPECT_EQ(order, (std::vector<std::string>{"service0008/char0009", "service000a/char000b",
                                             "service0010/char0011", "service0010/char0012"}));
}

TEST_F(BluezCentralTest, FailedConnectsAndWritesFailWithBluezsWords) {
  addPrinter(kPrinter, "PT-210", -40, {"write"});
  knob(kPrinterPath, "connect", "fail");
  EXPECT_EQ(failureOf(connect()), "Page Timeout");
  EXPECT_TRUE(central->connectedDevices().empty());

  // A connection past its limit is called off.
  knob(kPrinterPath, "connect", "hang");
  // The fake holds the connect for 1.5 seconds, well past the limit of 300 ms, so the central
  // gives up while the call is still pending. The Disconnect may reach the fake after the failure
  // is reported, hence the wait.
  knob(kPrinterPath, "hang_s", "1.5");
  EXPECT_FALSE(failureOf(connect(Millis(300))).empty());
  EXPECT_TRUE(
      test::runUntil([&] { return callsOf(kPrinterPath, "Disconnect") == 1; }, std::chrono::seconds(10)));

  knob(kPrinterPath, "connect", "ok");
  run(connect());
  std::vector<BleService> services = run(central->discoverServices({kPrinter}));
  const BleCharacteristic c = services.at(0).characteristics.at(0);
  // Each of these short blocks is a single write, so the second block is the one that fails. The
  // third must go through again, and the record holds only {1, 2, 3} and {6}.
  knob(c.handle.c_str(), "fail_write_at", "2");
  run(central->write({kPrinter}, c, {1, 2, 3}, false));
  EXPECT_EQ(failureOf(central->write({kPrinter}, c, {4, 5}, false)), "Not connected");
  run(central->write({kPrinter}, c, {6}, false));
  EXPECT_EQ(writes().size(), 2u);
}

TEST_F(BluezCentralTest, AReconnectWithoutTheDeviceObjectFailsClearly) {
  addPrinter(kPrinter, "PT-210", -40, {"write"});
  // Removes the device's object from the bus. An id still turns into a device, because
  // deviceFromId goes by the form of the address alone; it is connect that misses the object.
  mock("ForgetDevice", g_variant_new("(s)", kPrinterPath));
  const BleDevice device = central->deviceFromId("11:22:33:44:55:66");
  EXPECT_EQ(device.id, kPrinter);
  std::string failure = failureOf(central->connect(device, Millis(1000)));
  EXPECT_NE(failure.find("scan for it and connect it again"), std::string::npos) << failure;
  // A plain word, an address one digit short, a trailing colon, dashes for colons, and a digit
  // that is not hexadecimal.
  for (const char* id :
       {"printer-1", "11:22:33:44:55:6", "11:22:33:44:55:66:", "11-22-33-44-55-66", "1g:22:33:44:55:66"})
    EXPECT_THROW(central->deviceFromId(id), BleError) << id;
  // Lower-case letters are accepted and come back in upper case, so one address has one id.
  EXPECT_EQ(central->deviceFromId("aa:bb:cc:dd:ee:ff").id, "AA:BB:CC:DD:EE:FF");
}

TEST(BluezCentralUnreachable, WithoutABusEveryOperationFailsAndTheAdapterIsOff) {
  // The second argument is the reason that failures must carry. Asking for the adapter's state
  // answers false instead of throwing.
  BluezCentral central(nullptr, "no system bus");
  EXPECT_FALSE(test::await(central.adapterOn()));
  try {
    test::await(central.connect({kPrinter}, Millis(100)));
    ADD_FAILURE();
  } catch (const BleError& e) {
    EXPECT_NE(std::string(e.what()).find("no system bus"), std::string::npos);
  }
}

}  // namespace
}  // namespace till
