/*
 * Shows the held Bluetooth printer, a scan button and the devices found, and lets the cashier
 * connect or disconnect. Scan results and the scanning state arrive through two subscriptions,
 * while the connection itself is read from the service. The handlers and tasks change the screen's
 * few state fields and then call rebuild(), which draws the card, the button's content and the
 * list anew from them. Buttons that a rebuild destroys put their work off to a later turn of the
 * loop, guarded against the screen having gone by then.
 */
#include "screens/pos_printer_screen/views/bluetooth_printer_settings_screen.h"

#include <algorithm>

#include "app_widgets/app_widgets.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_printer_screen/views/printer_style.h"

namespace till {
namespace {

std::string messageOf(const std::exception_ptr& e) { return exceptionMessage(e, "unknown error"); }

// Not tied to the screen: the scan is also stopped when the screen has gone.
Task<> stopScanLogged(BleCentral& central) {
  // settle() hands a failure back as a value, so a stop that fails ends in a console line and not
  // in an exception from a task nobody awaits.
  Settled<> stopped = co_await settle(central.stopScan());
  if (stopped.failed()) consoleLine("Error stopping scan: " + messageOf(stopped.error));
}

Gtk::Image* icon(const char* name, int size, const char* styleClass) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  if (styleClass) addClass(*image, styleClass);
  return image;
}

Gtk::Label* text(const std::string& value, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(value);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (styleClass) addClass(*label, styleClass);
  return label;
}

Gtk::Spinner* smallSpinner(const char* styleClass = nullptr) {
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(16, 16);
  if (styleClass) addClass(*spinner, styleClass);
  spinner->start();
  return spinner;
}

}  // namespace

// The service and its central are used until the destructor has run, and the stop it spawns still
// uses the central, so both must outlive the screen.
BluetoothPrinterSettingsScreen::BluetoothPrinterSettingsScreen(BluetoothPrinterService& service)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), service_(service), central_(service.central()) {
  setUpPrinterPage(*this, "bluetoothPrinterSettingsScreen", "Bluetooth Printer Settings");

  auto* body = printerPageBody(12);
  cardArea_.set_name("printerCardArea");
  body->pack_start(cardArea_, false, false);

  scanButton_ = appElevatedButton(
      [this] {
        // The flag is read at each press, so this one handler serves both faces of the button.
        if (scanning_)
          spawn(stopScanLogged(central_));
        else
          spawn(startScan());
      },
      "");
  scanButton_->set_name("printerScanButton");
  body->pack_start(*scanButton_, false, false);

  auto* heading = text("Available Devices", "printer-section");
  heading->set_name("availableDevicesHeading");
  body->pack_start(*heading, false, false);

  list_.set_name("printerDeviceList");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(list_);
  body->pack_start(*scroller, true, true);
  pack_start(*body, true, true);
  // rebuild() dereferences scanButton_ and fills cardArea_ and list_, so it can only run once the
  // button exists. Listening starts last for the same reason, as each value received rebuilds the
  // screen.
  rebuild();
  show_all_children();
  setupScanListener();
}

// The subscriptions go first because their callbacks capture this, and stopping the scan can bring
// a new scanning value. The stop task is given only the central, so it can finish after the screen
// is gone.
BluetoothPrinterSettingsScreen::~BluetoothPrinterSettingsScreen() {
  resultsSubscription_ = Subscription();
  scanningSubscription_ = Subscription();
  spawn(stopScanLogged(central_));
}

void BluetoothPrinterSettingsScreen::setupScanListener() {
  // Both streams hand a new listener their latest value: an earlier scan's devices show at once.
  resultsSubscription_ = central_.scanResults().listen([this](const std::vector<BleScanResult>& results) {
    std::vector<BleScanResult> named;
    // Devices that advertise no name are dropped here and never reach the list.
    std::copy_if(results.begin(), results.end(), std::back_inserter(named),
                 [](const BleScanResult& r) { return !r.name.empty(); });
    // Strongest signal first: -48 dBm comes before -71. The sort is stable, so devices of equal
    // strength keep the order the scan reported them in and don't swap places needlessly.
    std::stable_sort(named.begin(), named.end(),
                     [](const BleScanResult& a, const BleScanResult& b) { return a.rssi > b.rssi; });
    visibleDevices_ = std::move(named);
    rebuild();
  });
  scanningSubscription_ = central_.isScanning().listen([this](bool on) {
    // The only place scanning_ changes: the button follows what the central reports, not what was
    // pressed.
    scanning_ = on;
    rebuild();
  });
}

// Checks the adapter, empties the list and starts a scan limited by kPrinterScanTimeout. An
// adapter query that fails is only logged, while an adapter that is off is told to the cashier. In
// both cases the devices already listed stay.
Task<> BluetoothPrinterSettingsScreen::startScan() {
  auto [on, failure] = co_await settle(central_.adapterOn());
  if (failure) {
    consoleLine("Error starting scan: " + messageOf(failure));
    co_return;
  }
  if (!*on) {
    AlertMessage::showError("Bluetooth is turned off. Please enable Bluetooth.");
    co_return;
  }
  // The old devices go before the scan starts, so the list shows its hint until new results come
  // in.
  visibleDevices_.clear();
  rebuild();
  Settled<> scan = co_await settle(central_.startScan(kPrinterScanTimeout));
  if (scan.failed()) consoleLine("Error starting scan: " + messageOf(scan.error));
}

// The device is taken by value because the task runs on across waits, during which new scan
// results may replace the list entry it came from. busy_ and connectingDeviceId_ are set before
// the wait and cleared after it on success and failure alike, since settle() keeps an exception
// from skipping the end.
Task<> BluetoothPrinterSettingsScreen::connectToDevice(BleDevice device) {
  busy_ = true;
  connectingDeviceId_ = device.id;
  rebuild();
  auto [connected, failure] = co_await settle(service_.connectToDevice(device));
  if (failure) consoleLine("Error connecting to device: " + messageOf(failure));
  // A result of false and an exception give the same alert; only the exception also leaves a
  // console line.
  if (connected && *connected)
    AlertMessage::showSuccess("Printer connected successfully!");
  else
    AlertMessage::showError("Failed to connect to printer.");
  busy_ = false;
  connectingDeviceId_.reset();
  rebuild();
}

Task<> BluetoothPrinterSettingsScreen::disconnectDevice() {
  // connectingDeviceId_ stays unset, so the card's button shows the spinner and no device row
  // does, while the Connect buttons are disabled through busy_.
  busy_ = true;
  rebuild();
  Settled<> disconnected = co_await settle(service_.disconnect());
  if (disconnected.failed()) {
    consoleLine("Error disconnecting: " + messageOf(disconnected.error));
  } else {
    AlertMessage::showSuccess("Printer disconnected.");
  }
  busy_ = false;
  rebuild();
}

bool BluetoothPrinterSettingsScreen::isConnectedPrinter(const BleDevice& device) const {
  // holdsPrinter() is asked first, so heldDevice() is dereferenced only when there is a device.
  // Devices are matched by id, not by name.
  return service_.holdsPrinter() && service_.heldDevice()->id == device.id;
}

// Draws everything that depends on state, so whoever changes scanning_, busy_, visibleDevices_ or
// connectingDeviceId_ must call it afterwards. It destroys the card and the device rows, and
// pointers to them must not be kept across a call.
void BluetoothPrinterSettingsScreen::rebuild() {
  destroyChildren(cardArea_);
  if (service_.holdsPrinter()) {
    cardArea_.pack_start(*connectedCard(), false, false);
    cardArea_.show_all();
  } else {
    cardArea_.hide();
  }

  // Only the content is replaced. The button itself stays, and with it the handler connected in
  // the constructor, which is why that handler may act at once without post().
  destroyChildren(*scanButton_);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  if (scanning_) {
    content->pack_start(*smallSpinner(), false, false);
    content->pack_start(*Gtk::make_managed<Gtk::Label>("Stop Scan"), false, false);
  } else {
    content->pack_start(*icon("bluetooth-acquiring-symbolic", 18, nullptr), false, false);
    content->pack_start(*Gtk::make_managed<Gtk::Label>("Scan for Devices"), false, false);
  }
  scanButton_->add(*content);
  // GTK 3 widgets start hidden, so new content has to be shown after each rebuild.
  content->show_all();

  destroyChildren(list_);
  if (visibleDevices_.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    empty->set_name("printerListEmpty");
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->set_vexpand(true);
    empty->set_margin_top(48);
    empty->pack_start(*icon("bluetooth-disabled-symbolic", 64, "printer-muted"), false, false);
    auto* hint =
        Gtk::make_managed<Gtk::Label>(scanning_ ? "Scanning..." : "No devices found. Tap scan to search.");
    hint->set_name("printerListHint");
    hint->set_justify(Gtk::JUSTIFY_CENTER);
    addClass(*hint, "printer-muted");
    empty->pack_start(*hint, false, false);
    list_.pack_start(*empty, true, true);
  } else {
    bool first = true;
    for (const BleScanResult& result : visibleDevices_) {
      // A divider goes before every entry but the first, so three devices get two dividers.
      if (!first) {
        auto* divider = Gtk::make_managed<Gtk::Box>();
        addClass(*divider, "printer-divider");
        list_.pack_start(*divider, false, false);
      }
      first = false;
      list_.pack_start(*deviceEntry(result), false, false);
    }
  }
  list_.show_all();
}

// Call only while the service holds a printer: the fallback for an empty name dereferences
// heldDevice().
Gtk::Widget* BluetoothPrinterSettingsScreen::connectedCard() {
  auto* card = Gtk::make_managed<Gtk::EventBox>();
  card->set_name("printerCard");
  addClass(*card, "printer-card");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  insetInFrame(*row);
  card->add(*row);
  row->pack_start(*icon("bluetooth-active-symbolic", 28, "printer-green"), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* caption = text("Connected Device", "printer-green");
  addClass(*caption, "printer-small");
  texts->pack_start(*caption, false, false);
  std::string name = service_.heldDeviceName();
  if (name.empty()) name = service_.heldDevice()->id;
  auto* device = text(name, "printer-device-name");
  device->set_name("printerCardName");
  texts->pack_start(*device, false, false);
  row->pack_start(*texts, true, true);

  auto* disconnect = Gtk::make_managed<Gtk::Button>();
  disconnect->set_name("printerDisconnect");
  // While busy it shows only a spinner.
  setAccessibleName(*disconnect, "Disconnect");
  addClass(*disconnect, "printer-disconnect");
  disconnect->set_valign(Gtk::ALIGN_CENTER);
  if (busy_) {
    disconnect->set_sensitive(false);
    disconnect->add(*smallSpinner("printer-disconnect"));
  } else {
    disconnect->add(*Gtk::make_managed<Gtk::Label>("Disconnect"));
  }
  // The press rebuilds the card: the button goes after its own signal, on the loop's next turn.
  disconnect->signal_clicked().connect([this] {
    // The guard is taken at the press and checked when the posted call runs; if the screen was
    // destroyed in between, this is not touched.
    post([this, alive = guard()] {
      if (alive.alive()) spawn(disconnectDevice());
    });
  });
  row->pack_end(*disconnect, false, false);
  return card;
}

// The right end of the row depends on state, in this order: a badge for the held printer, a
// spinner for the device being connected, otherwise a Connect button.
Gtk::Widget* BluetoothPrinterSettingsScreen::deviceEntry(const BleScanResult& result) {
  const bool connected = isConnectedPrinter(result.device);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  row->set_name("printerDevice " + result.device.id);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  row->pack_start(*icon(connected ? "bluetooth-active-symbolic" : "bluetooth-symbolic", 24,
                        connected ? "printer-green" : "printer-device-icon"),
                  false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = text(result.name.empty() ? "Unknown Device" : result.name);
  title->set_name("printerDeviceName");
  texts->pack_start(*title, false, false);
  auto* subtitle = text(result.device.id, "printer-muted");
  subtitle->set_name("printerDeviceId");
  texts->pack_start(*subtitle, false, false);
  row->pack_start(*texts, true, true);

  Gtk::Widget* trailing = nullptr;
  if (connected) {
    auto* badge = Gtk::make_managed<Gtk::Label>("Connected");
    badge->set_name("printerConnectedBadge");
    addClass(*badge, "printer-badge");
    trailing = badge;
  } else if (connectingDeviceId_ == result.device.id) {
    auto* spinner = smallSpinner("printer-device-icon");
    spinner->set_name("printerConnecting");
    trailing = spinner;
  } else {
    auto* connect = Gtk::make_managed<Gtk::Button>("Connect");
    connect->set_name("printerConnect");
    addClass(*connect, "printer-connect");
    // One connect or disconnect at a time: while either runs, the button is disabled in every row
    // that has one.
    connect->set_sensitive(!busy_);
    // The device is copied into the handler, as result refers to an entry of visibleDevices_ that
    // the next scan results replace.
    connect->signal_clicked().connect([this, device = result.device] {
      // Connecting rebuilds the list and destroys this button, so the work waits until the click
      // has been handled, as with Disconnect.
      post([this, device, alive = guard()] {
        if (alive.alive()) spawn(connectToDevice(device));
      });
    });
    trailing = connect;
  }
  trailing->set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(*trailing, false, false);
  return row;
}

RoutePage bluetoothPrinterSettingsPage(BluetoothPrinterService& service) {
  // The page builder keeps a reference to the service, which must therefore live as long as the
  // page can still be built.
  return RoutePage{
      {}, [&service](RouteContext&) { return std::make_unique<BluetoothPrinterSettingsScreen>(service); }};
}

// The route's settings are ignored; the page works on the shared service instance.
RoutePage bluetoothPrinterSettingsRoutePage(const RouteSettings&) {
  return bluetoothPrinterSettingsPage(BluetoothPrinterService::instance());
}

}  // namespace till
