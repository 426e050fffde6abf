// The two printer pages under Xvfb over a receipt service on a FakeBleCentral: the format
// choice and its Bluetooth box, "Save" and its 300 ms pause, the settings page's list,
// scan, connection and card; the screen as the receipt printer's caller; screenshots of
// both pages in both themes.

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "platform/kvstore/kv_store.h"
#include "printer_pages.h"
#include "screens/pos_printer_screen/views/screen_receipt_caller.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;

namespace {

// Drives the printer format page and the Bluetooth settings page against a faked Bluetooth
// central, with one test on the process-wide service instead. The tests set up devices in the
// central, publish them, work the pages by widget name and read back notices, console lines and
// stored settings. The central, the service and the device storage are shared by both pages, so a
// connection made on one shows on the other. Pauses and limits are crossed by moving the clock.
// This text is what both the format page's box and a failed receipt show.
constexpr const char* kNoPrinter = "No Bluetooth printer connected. Please connect a printer first.";

class PrinterScreensTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    // New fakes for each test, so that no device, held printer or recorded call carries over.
    pages = FakePrinterPages{};
    pages.install(*this);
  }
  void finish() override {
    ScreensTest::finish();
    // Work still queued may refer to the central or the service, so it runs before they are
    // replaced.
    runPendingWork();
    pages = FakePrinterPages{};
  }

  FakeBleCentral& central() { return *pages.central; }
  BluetoothPrinterService& service() { return *pages.service; }
  // The tests write here what a page should find stored when it opens, and read here what it has
  // saved.
  KvContainer& device() { return KvStore::shared().container("configurationStorage"); }
  Gtk::ComboBoxText& formats() {
    return dynamic_cast<AppDropDownField<std::string>&>(*byName("printFormatField")).combo();
  }
  std::vector<std::string> offered() {
    std::vector<std::string> out;
    // Reads the first column of the combo's model, which gives the offered texts in their order
    // without opening the list.
    for (const auto& row : formats().get_model()->children()) {
      Glib::ustring text;
      row.get_value(0, text);
      out.push_back(text);
    }
    return out;
  }
  void choose(const std::string& text) {
    std::vector<std::string> all = offered();
    auto it = std::find(all.begin(), all.end(), text);
    // Ends only this helper; the test itself goes on with the earlier choice and the failure
    // recorded.
    ASSERT_NE(it, all.end()) << text;
    // Selecting by position goes through the combo's own change signal, as a cashier's choice
    // does.
    formats().set_active(static_cast<int>(it - all.begin()));
    settle();
  }
  bool boxShown() {
    Gtk::Widget* box = byName("bluetoothPrinterBox");
    // A box that exists but is hidden counts as not shown.
    return box && isShown(*box);
  }
  std::string boxText() { return textOf(*byName("bluetoothPrinterStatus")); }
  bool boxHas(const char* styleClass) {
    return byName("bluetoothPrinterBox")->get_style_context()->has_class(styleClass);
  }
  std::string storedFormat() { return appStoragePref().getPrintFormat(); }

  // The settings page's list: the device names in order.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    // The names come in the order of the widgets on the page, so the result also tests the
    // sorting.
    for (Gtk::Widget* w : findAllByName(*top(), "printerDeviceName")) out.push_back(textOf(*w));
    return out;
  }
  // An entry's widget name ends in the device id, which keeps two devices with equal names apart.
  Gtk::Widget* entry(const std::string& id) { return findByName(*top(), "printerDevice " + id); }
  Gtk::Widget* inEntry(const std::string& id, const char* name) {
    Gtk::Widget* e = entry(id);
    // Null for a missing entry as well as a missing part, so it can be polled while the list is
    // being rebuilt.
    return e ? findByName(*e, name) : nullptr;
  }
  std::string scanLabel() {
    auto* button = dynamic_cast<Gtk::Button*>(byName("printerScanButton"));
    std::string text;
    // The text may lie in labels nested inside the button, so the whole widget tree below it is
    // walked. A std::function is used because the lambda calls itself.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) text += label->get_text();
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : c->get_children()) walk(*child);
    };
    walk(*button);
    return text;
  }
  // The central records its calls by name; counting them shows whether a scan was really asked
  // for.
  int callCount(const std::string& call) {
    return static_cast<int>(std::count(central().calls.begin(), central().calls.end(), call));
  }

  FakePrinterPages pages;
};

TEST_F(PrinterScreensTest, TheFormatOpensFromTheStoredTextAndTheSunmiPrinterOnlyWhereTheTillHasOne) {
  struct Row {
    const char* stored;  // nullptr: nothing stored
    bool sunmi;
    const char* shown;
    std::vector<std::string> offered;
  };
  const std::vector<std::string> five = {"A4 Page", "Letter", "Legal", "A5 Page", "Bluetooth Printer"};
  // The Sunmi printer comes before the Bluetooth printer, which moves from position 4 to 5.
  const std::vector<std::string> six = {"A4 Page", "Letter",        "Legal",
                                        "A5 Page", "Sunmi Printer", "Bluetooth Printer"};
  // A stored text must match an offered one exactly: " Legal" with its leading space falls back to
  // "A4 Page", as does having nothing stored.
  const Row rows[] = {
      {nullptr, false, "A4 Page", five},
      {"a4", false, "A4 Page", five},
      {"Letter", false, "Letter", five},
      {" Legal", false, "A4 Page", five},
      {"Bluetooth Printer", false, "Bluetooth Printer", five},
      {"Sunmi Printer", true, "Sunmi Printer", six},
  };
  for (const Row& row : rows) {
    // Starts the row from a clean state, since the stored format and the Sunmi flag would
    // otherwise reach the next row.
    newRow();
    SCOPED_TRACE(row.stored ? row.stored : "(none)");
    if (row.stored) device().write("printFormat", std::string(row.stored));
    if (row.sunmi) device().write("sunmiSupported", true);
    start("/posPrinterScreen");
    EXPECT_TRUE(findByText(*top(), "Select Printers"));
    EXPECT_TRUE(findByText(*top(), "Select Invoice Page size"));
    EXPECT_EQ(formats().get_active_text(), row.shown);
    EXPECT_EQ(offered(), row.offered);
    // The box depends on the format the page opens with, not only on a later choice.
    EXPECT_EQ(boxShown(), std::string(row.shown) == "Bluetooth Printer");
  }
}

TEST_F(PrinterScreensTest, ChoosingTheBluetoothPrinterShowsItsBoxAtOnceAndStoresNothingYet) {
  start("/posPrinterScreen");
  EXPECT_FALSE(boxShown());
  EXPECT_FALSE(byName("bluetoothPrinterArea")->get_visible()) << "no empty gap above Save";
  choose("Bluetooth Printer");
  ASSERT_TRUE(boxShown());
  EXPECT_EQ(boxText(), kNoPrinter);
  EXPECT_TRUE(boxHas("not-connected"));
  EXPECT_TRUE(findByText(*byName("bluetoothPrinterBox"), "Bluetooth Printer Settings"));
  EXPECT_FALSE(device().readText("printFormat").has_value()) << "nothing stored before Save";
  choose("Letter");
  EXPECT_FALSE(boxShown());

  // A held printer: the green box with its name.
  pages.holdPrinter("AA:BB:CC:DD:EE:01", "PT-210");
  choose("Bluetooth Printer");
  EXPECT_EQ(boxText(), "Connected: PT-210");
  EXPECT_TRUE(boxHas("connected"));
}

TEST_F(PrinterScreensTest, SaveStoresTheFormatAndWithoutAPrinterOpensTheSettings300msLater) {
  start("/posPrinterScreen");
  choose("Bluetooth Printer");
  click(*byName("printerSave"));
  // Checked before the clock moves: the format is stored at once, and only the opening of the
  // settings waits.
  EXPECT_EQ(storedFormat(), "Bluetooth Printer");
  EXPECT_EQ(notices(), std::vector<std::string>{"Selected Printer Format Updated!!"});
  // 290 ms and then 310 ms lie on either side of the 300 ms pause.
  advance(Millis(290));
  EXPECT_EQ(topName(), "/posPrinterScreen");
  advance(Millis(20));
  ASSERT_TRUE(waitFor([&] { return topName() == "/bluetoothPrinterSettings"; }));

  // Connected there: back on the format page the box tells it.
  central().addPrinter("AA:BB:CC:DD:EE:01", "PT-210", {FakeBleCentral::service("svc", {"n"})});
  // A device added to the central reaches the page through a publish.
  central().publish();
  ASSERT_TRUE(waitFor([&] { return inEntry("AA:BB:CC:DD:EE:01", "printerConnect") != nullptr; }));
  click(*inEntry("AA:BB:CC:DD:EE:01", "printerConnect"));
  ASSERT_TRUE(waitFor([&] { return service().holdsPrinter(); }));
  // Closing the settings page is what brings the format page back, and its box must then show the
  // new connection.
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return topName() == "/posPrinterScreen"; }));
  settle();
  EXPECT_EQ(boxText(), "Connected: PT-210");

  // With a printer held "Save" only stores and tells.
  choose("Letter");
  choose("Bluetooth Printer");
  click(*byName("printerSave"));
  // Well past the 300 ms pause, so a settings page that was going to open would be there by now.
  advance(Millis(1000));
  EXPECT_EQ(topName(), "/posPrinterScreen");
  EXPECT_EQ(storedFormat(), "Bluetooth Printer");
}

TEST_F(PrinterScreensTest, SaveWithAPageFormatOnlyStoresAndLeavingWithinThePauseOpensNothing) {
  start("/posPrinterScreen");
  choose("A5 Page");
  click(*byName("printerSave"));
  EXPECT_EQ(storedFormat(), "A5 Page");
  // A page format needs no printer, so nothing opens after the pause either.
  advance(Millis(500));
  EXPECT_EQ(topName(), "/posPrinterScreen");

  // The format page over another page, left 100 ms after "Save".
  start("/posCounterScreen");
  // With the route registered, a wrongly opened settings page would show up as the top name.
  markerRoute("/bluetoothPrinterSettings");
  spawn(navigator->push("/posPrinterScreen"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/posPrinterScreen"; }));
  settle();
  choose("Bluetooth Printer");
  click(*byName("printerSave"));
  // Inside the 300 ms pause, so the page closes with its opening still pending.
  advance(Millis(100));
  navigator->pop();
  advance(Millis(1000));
  EXPECT_EQ(topName(), "/posCounterScreen");
}

TEST_F(PrinterScreensTest, TheBoxButtonOpensTheSettingsAndTheBoxFollowsWhenTheyClose) {
  // Held before the page is built, so the box must read the state at opening and not wait for a
  // change.
  pages.holdPrinter("AA:BB:CC:DD:EE:01", "PT-210");
  device().write("printFormat", std::string("Bluetooth Printer"));
  start("/posPrinterScreen");
  EXPECT_EQ(boxText(), "Connected: PT-210");
  click(*byName("bluetoothPrinterSettingsButton"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/bluetoothPrinterSettings"; }));
  settle();
  ASSERT_TRUE(byName("printerCard"));
  EXPECT_EQ(unnamedIconButtons(root()), std::vector<std::string>{});
  click(*byName("printerDisconnect"));
  // Both are awaited, because the service letting go of the printer and the card leaving the page
  // need not happen in the same turn.
  ASSERT_TRUE(waitFor([&] { return !service().holdsPrinter() && !byName("printerCard"); }));
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return topName() == "/posPrinterScreen"; }));
  settle();
  EXPECT_EQ(boxText(), kNoPrinter);
  EXPECT_TRUE(boxHas("not-connected"));
}

TEST_F(PrinterScreensTest, OnlyNamedDevicesAreListedStrongestFirstOnEveryResult) {
  central().addPrinter("AA:00:00:00:00:01", "Other", {}, -70);
  central().addPrinter("AA:00:00:00:00:02", "PT-210", {}, -40);
  // The strongest signal of the three, but without a name, so it must not be listed.
  central().addPrinter("AA:00:00:00:00:03", "", {}, -30);
  start("/bluetoothPrinterSettings");
  EXPECT_TRUE(findByText(*top(), "Bluetooth Printer Settings"));
  EXPECT_TRUE(findByText(*top(), "Available Devices"));
  EXPECT_EQ(textOf(*byName("printerListHint")), "No devices found. Tap scan to search.");
  EXPECT_EQ(scanLabel(), "Scan for Devices");
  EXPECT_FALSE(byName("printerCard"));

  click(*byName("printerScanButton"));
  ASSERT_TRUE(waitFor([&] { return listed().size() == 2; }));
  // -40 is stronger than -70, so PT-210 comes first although it was added second.
  EXPECT_EQ(listed(), (std::vector<std::string>{"PT-210", "Other"}));
  EXPECT_EQ(textOf(*inEntry("AA:00:00:00:00:02", "printerDeviceId")), "AA:00:00:00:00:02");
  EXPECT_EQ(scanLabel(), "Stop Scan");
  EXPECT_EQ(callCount("startScan"), 1);

  // The order follows the signal.
  central().devices["AA:00:00:00:00:01"].rssi = -35;
  central().publish();
  ASSERT_TRUE(waitFor([&] { return listed().front() == "Other"; }));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Other", "PT-210"}));

  // The scan ends by itself after 10 s; the devices stay.
  advance(Millis(9990));
  EXPECT_EQ(scanLabel(), "Stop Scan");
  advance(Millis(20));
  ASSERT_TRUE(waitFor([&] { return scanLabel() == "Scan for Devices"; }));
  EXPECT_EQ(listed().size(), 2u);

  // Opened again: the earlier scan's devices, without a new scan.
  navigator.reset();
  runPendingWork();
  EXPECT_GE(callCount("stopScan"), 1) << "closing the page stops the scan";
  start("/bluetoothPrinterSettings");
  ASSERT_TRUE(waitFor([&] { return listed().size() == 2; }));
  // The count is unchanged, so the list came from what the service already knew.
  EXPECT_EQ(callCount("startScan"), 1);

  // While scanning with nothing found yet.
  central().devices.clear();
  click(*byName("printerScanButton"));
  ASSERT_TRUE(waitFor([&] {
    Gtk::Widget* hint = byName("printerListHint");
    return hint && textOf(*hint) == "Scanning...";
  }));
  // The same button stops a running scan, without waiting for the 10 s.
  click(*byName("printerScanButton"));
  ASSERT_TRUE(waitFor([&] { return scanLabel() == "Scan for Devices"; }));
}

TEST_F(PrinterScreensTest, WithTheAdapterOffAScanOnlyTellsAndKeepsTheList) {
  central().addPrinter("AA:00:00:00:00:02", "PT-210", {}, -40);
  // Published while the adapter is still on, so there is a list that the refused scan could lose.
  central().publish();
  central().adapterIsOn = false;
  start("/bluetoothPrinterSettings");
  ASSERT_TRUE(waitFor([&] { return listed().size() == 1; }));
  click(*byName("printerScanButton"));
  settle();
  EXPECT_EQ(notices(), std::vector<std::string>{"Bluetooth is turned off. Please enable Bluetooth."});
  // The adapter is checked first, so the central is never asked to scan.
  EXPECT_EQ(callCount("startScan"), 0);
  EXPECT_EQ(listed(), std::vector<std::string>{"PT-210"});

  // A scan that cannot start: only a console line, the list emptied.
  central().adapterIsOn = true;
  central().scanFails = true;
  // Lets the earlier notice go, so that the empty check below speaks for this scan alone.
  advance(Millis(1200));
  click(*byName("printerScanButton"));
  settle();
  EXPECT_TRUE(consoleHas("Error starting scan: Scan refused"));
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(listed().empty());
}

TEST_F(PrinterScreensTest, ConnectingShowsItsProgressThenTheBadgeAndTheCardAndDisconnectUndoesIt) {
  const std::string a = "AA:00:00:00:00:01", b = "AA:00:00:00:00:02";
  central().addPrinter(a, "PT-210", {FakeBleCentral::service("svc", {"n"})}, -40);
  central().addPrinter(b, "Other", {FakeBleCentral::service("svc", {"w"})}, -70);
  // The first device never answers, while the second connects normally.
  central().devices[a].connect = FakeBleCentral::Connect::hang;
  central().publish();
  start("/bluetoothPrinterSettings");
  ASSERT_TRUE(waitFor([&] { return listed().size() == 2; }));

  // A connection that hangs until its limit: the entry spins, the other Connect is off.
  click(*inEntry(a, "printerConnect"));
  ASSERT_TRUE(waitFor([&] { return inEntry(a, "printerConnecting") != nullptr; }));
  // Only one connection runs at a time, so the other entry is disabled until this one ends;
  // scanning stays possible.
  EXPECT_FALSE(inEntry(b, "printerConnect")->get_sensitive());
  EXPECT_TRUE(byName("printerScanButton")->get_sensitive());
  // Reaches the 10 s connection limit, which turns the hanging attempt into a failure.
  advance(Millis(10'000));
  ASSERT_TRUE(waitFor([&] { return inEntry(a, "printerConnect") != nullptr; }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Failed to connect to printer."});
  EXPECT_TRUE(inEntry(b, "printerConnect")->get_sensitive());
  EXPECT_FALSE(service().holdsPrinter());

  // A printer that connects.
  advance(Millis(1200));
  click(*inEntry(b, "printerConnect"));
  ASSERT_TRUE(waitFor([&] { return inEntry(b, "printerConnectedBadge") != nullptr; }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Printer connected successfully!"});
  ASSERT_TRUE(byName("printerCard"));
  EXPECT_EQ(textOf(*byName("printerCardName")), "Other");
  EXPECT_TRUE(findByText(*byName("printerCard"), "Connected Device"));
  // The id is stored on connecting, so that a later print can look for the same printer.
  EXPECT_EQ(appStoragePref().getBluetoothDeviceId(), b);
  EXPECT_TRUE(inEntry(a, "printerConnect")->get_sensitive());

  // Disconnect: the card goes and the entry can be connected again.
  advance(Millis(1200));
  click(*byName("printerDisconnect"));
  ASSERT_TRUE(waitFor([&] { return !byName("printerCard"); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Printer disconnected."});
  EXPECT_TRUE(inEntry(b, "printerConnect"));
  // Disconnecting stores empty texts for the id and the name; the name entry still exists
  // afterwards.
  EXPECT_EQ(appStoragePref().getBluetoothDeviceId(), "");
  EXPECT_EQ(device().readText("bluetoothDeviceName"), std::optional<std::string>(""));
}

TEST_F(PrinterScreensTest, TheCardNamesANamelessPrinterByItsIdAndAConnectionRunsOnAfterThePageCloses) {
  // Held without a name, so the card has to fall back to the id.
  pages.holdPrinter("AA:00:00:00:00:09", "");
  start("/bluetoothPrinterSettings");
  ASSERT_TRUE(byName("printerCard"));
  EXPECT_EQ(textOf(*byName("printerCardName")), "AA:00:00:00:00:09");

  // The page goes while a connection runs: the service still takes the printer, silently.
  const std::string a = "AA:00:00:00:00:01";
  central().addPrinter(a, "PT-210", {FakeBleCentral::service("svc", {"n"})}, -40);
  // Keeps the attempt open, so the page can be closed in the middle of it.
  central().devices[a].connect = FakeBleCentral::Connect::hang;
  central().publish();
  ASSERT_TRUE(waitFor([&] { return inEntry(a, "printerConnect") != nullptr; }));
  click(*inEntry(a, "printerConnect"));
  ASSERT_TRUE(waitFor([&] { return inEntry(a, "printerConnecting") != nullptr; }));
  // The page is destroyed here, but the attempt belongs to the service and runs on to its limit.
  navigator.reset();
  advance(Millis(10'000));
  EXPECT_TRUE(consoleHas("Error connecting to Bluetooth printer: Connection timed out"));
  // The failure reaches the console only, as there is no page left to show a notice.
  EXPECT_TRUE(notices().empty());
  ASSERT_TRUE(service().holdsPrinter()) << "a failed connection keeps the printer held before";
  EXPECT_EQ(service().heldDevice()->id, "AA:00:00:00:00:09");
}

// The screen as the receipt printer's caller: the red bar at the bottom for 4 s, and nothing
// once the screen is gone.
TEST_F(PrinterScreensTest, AScreenHearsOfAFailedReceiptForFourSecondsWhileItIsThere) {
  start("/posPrinterScreen");
  {
    ScreenReceiptCaller caller(*top());
    // No printer is held or stored, so the job fails without any connection attempt and settles
    // inside this block.
    spawn(service().printInvoice(std::nullopt, std::nullopt, caller));
    settle();
  }
  // The bar belongs to the host, so it stays up after the caller's block has ended.
  Gtk::Widget* bar = ShowToast::current(*host);
  ASSERT_TRUE(bar);
  EXPECT_EQ(textOf(*findByName(*bar, "toastText")), kNoPrinter);
  // 3990 ms and then 4010 ms lie on either side of the bar's 4 s.
  advance(Millis(3990));
  EXPECT_TRUE(ShowToast::current(*host));
  advance(Millis(20));
  EXPECT_FALSE(ShowToast::current(*host));

  // A stored printer that never answers: the caller is gone when the limit ends the job.
  appStoragePref().setBluetoothDeviceId("AA:00:00:00:00:01");
  central().addPrinter("AA:00:00:00:00:01", "PT-210", {FakeBleCentral::service("svc", {"n"})});
  central().devices["AA:00:00:00:00:01"].connect = FakeBleCentral::Connect::hang;
  auto caller = std::make_unique<ScreenReceiptCaller>(*top());
  spawn(service().printInvoice(std::nullopt, std::nullopt, *caller));
  // Lets the job get as far as the hanging connection before its caller goes.
  settle();
  caller.reset();
  advance(Millis(10'000));
  EXPECT_TRUE(consoleHas("Error connecting to Bluetooth printer: Connection timed out"));
  // The job still ends and writes its console line, but the gone caller shows no bar.
  EXPECT_FALSE(ShowToast::current(*host));
}

// The product's rows over the process-wide service, reached as the cashier does. There is no
// BlueZ on the test machine's system bus (if it has one), so the adapter reads as off.
using PrinterRoutesTest = ScreensTest;

// Follows the path from the dashboard to the settings page, without the fakes the other tests
// install.
TEST_F(PrinterRoutesTest, MoresPrinterEntryLeadsToBothPagesOverTheProcessWideService) {
  signInDirectly();
  // Opens the dashboard on the tab that holds the printer entry, with the counter alert turned off
  // so that it does not get in the way.
  start("/posDashboardScreen", std::map<std::string, std::any>{{"tabIndex", 3}, {"showCounterAlert", false}});
  ASSERT_TRUE(waitFor([&] { return byName("moreEntry Printer") != nullptr; }));
  click(*byName("moreEntry Printer"));
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<PosPrinterScreen*>(top()) != nullptr; }));
  settle();
  auto& formats = dynamic_cast<AppDropDownField<std::string>&>(*byName("printFormatField")).combo();
  formats.set_active(4);  // "Bluetooth Printer"
  settle();
  // Position 4 is right only while the Sunmi printer is not offered; this stops the test if the
  // list is different.
  ASSERT_EQ(formats.get_active_text(), "Bluetooth Printer");
  EXPECT_EQ(textOf(*byName("bluetoothPrinterStatus")), kNoPrinter);

  click(*byName("bluetoothPrinterSettingsButton"));
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<BluetoothPrinterSettingsScreen*>(top()) != nullptr; }));
  settle();
  click(*byName("printerScanButton"));
  // The notice is awaited, since the adapter's state may be answered only after the click has
  // returned.
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Bluetooth is turned off. Please enable Bluetooth."});
  EXPECT_EQ(textOf(*byName("printerListHint")), "No devices found. Tap scan to search.");
}

TEST_F(PrinterScreensTest, Screenshots) {
  // The held printer and the two found ones below make the three entries awaited before the
  // settings shot.
  pages.holdPrinter("AA:00:00:00:00:01", "PT-210");
  central().addPrinter("AA:00:00:00:00:02", "Kitchen printer", {}, -62);
  central().addPrinter("AA:00:00:00:00:03", "Counter 2", {}, -75);
  central().publish();
  device().write("printFormat", std::string("Bluetooth Printer"));
  for (bool dark : {false, true}) {
    // The theme is set before the pages start, so both are built in it.
    setDark(dark);
    start("/posPrinterScreen", {}, 900, 700);
    shoot(std::string("printer format ") + (dark ? "dark" : "light"));
    start("/bluetoothPrinterSettings", {}, 900, 700);
    ASSERT_TRUE(waitFor([&] { return listed().size() == 3; }));
    shoot(std::string("printer settings ") + (dark ? "dark" : "light"));
  }
}

}  // namespace
