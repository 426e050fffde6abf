/*
 * Prints receipts through a queue of jobs, each of which makes sure a printer is held, builds the
 * receipt bytes and writes them in chunks. When none is held, the job looks up the stored device
 * and connects it. The held device and its characteristic are shared by all jobs:
 * connectToDevice() sets both, disconnect() clears both, and sending works on copies. Errors while
 * connecting end as a false result and errors while printing as a message, so neither reaches
 * whoever asked for the receipt. The Sunmi target at the end is a stand-alone object that prints
 * nothing.
 */
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"

#include <algorithm>

#include "Database/app_storage.h"
#include "platform/async/loop.h"
#include "platform/bluetooth/bluez_central.h"
#include "platform/console.h"
#include "platform/exception_message.h"

namespace till {
namespace {

// Shown as it stands, whereas the text below gets the error's own message appended.
constexpr const char* kNoPrinter = "No Bluetooth printer connected. Please connect a printer first.";
constexpr const char* kPrintFailed = "Printing failed. Please check the printer connection.";

std::string messageOf(const std::exception_ptr& e) { return exceptionMessage(e, "unknown error"); }

}  // namespace

// The object is deliberately not destroyed at exit; queued jobs hold a plain pointer to it.
BluetoothPrinterService& BluetoothPrinterService::instance() {
  static auto* service = new BluetoothPrinterService(systemBleCentral(), appStoragePref());
  return *service;
}

BluetoothPrinterService::BluetoothPrinterService(std::shared_ptr<BleCentral> central,
                                                 AppStoragePref& settings,
                                                 std::function<ReceiptContext()> receiptContext)
    : central_(std::move(central)), settings_(settings), receiptContext_(std::move(receiptContext)) {}

std::string BluetoothPrinterService::heldDeviceName() const {
  return printerDevice ? central_->platformName(*printerDevice) : "";
}

// The guard is tested first because the pointer stays non-null after the screen is gone and may be
// used only while the guard is alive. For a closed screen the text is dropped.
void BluetoothPrinterService::CallerRef::tell(const std::string& text) const {
  if (alive.alive() && caller) caller->showPrintFailure(text);
}

Task<void> BluetoothPrinterService::printInvoice(std::optional<OrdersData> order,
                                                 std::optional<OfflineOrderModel> offline,
                                                 ReceiptCaller& caller) {
  // The caller goes in as a weak reference: the job runs to its end when the screen is gone.
  CallerRef ref{caller.guard(), &caller};
  // The job owns its orders, as it may start long after this call returned. It is mutable so that
  // it can move them on, which makes it good for a single run.
  auto job = [this, order = std::move(order), offline = std::move(offline), ref]() mutable {
    return runJob(std::move(order), std::move(offline), ref);
  };
  return jobs_.run(std::move(job));
}

// A held printer is used as it is; only when none is held does the job try the stored one, once.
// Without a printer it stops before any receipt is built.
Task<void> BluetoothPrinterService::runJob(std::optional<OrdersData> order,
                                           std::optional<OfflineOrderModel> offline, CallerRef caller) {
  bool held = holdsPrinter();
  if (!held) held = co_await tryReconnect();
  if (!held) {
    caller.tell(kNoPrinter);
    co_return;
  }
  std::exception_ptr failure;
  try {
    // The pointers refer to this coroutine's own parameters, which live until it ends. The context
    // is read here, when the job's turn comes, so settings changed while it was queued still
    // count.
    ReceiptBytes bytes =
        generateReceiptBytes(order ? &*order : nullptr, offline ? &*offline : nullptr, receiptContext_());
    co_await sendBytes(std::move(bytes));
    consoleLine("Invoice printed successfully via Bluetooth printer");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::string message = messageOf(failure);
    consoleLine("Error printing invoice via Bluetooth: " + message);
    // Appended in place: GCC 12 warns falsely (array bounds) on a concatenated temporary here.
    std::string text(kPrintFailed);
    text.append(" ").append(message);
    caller.tell(text);
  }
}

// Looks for the stored device among those the system already has connected, then falls back to
// rebuilding it from its id. Either way connectToDevice() finishes the work, since the
// characteristic to write to still has to be found.
Task<bool> BluetoothPrinterService::tryReconnect() {
  const std::string id =
      readSettingOrAbsent("Bluetooth printer", "printer", [&] { return settings_.getBluetoothDeviceId(); });
  // disconnect() clears the stored id, so after it this ends here until another device is
  // connected.
  if (id.empty()) co_return false;
  std::optional<BleDevice> device;
  try {
    for (const BleDevice& d : central_->connectedDevices()) {
      if (d.id == id) {
        device = d;
        break;
      }
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("Error reconnecting to Bluetooth printer: ") + e.what());
    co_return false;
  }
  // Reached only when the list could be read but lacks the device; a failure to read it has
  // already ended the attempt.
  if (!device) {
    try {
      device = central_->deviceFromId(id);
    } catch (const std::exception& e) {
      consoleLine(std::string("Could not recreate device from ID: ") + e.what());
      co_return false;
    }
  }
  co_return co_await connectToDevice(*device);
}

// The fields and settings change only after connecting, discovery and the name lookup have
// succeeded, so a failure in any of these leaves the previously held printer in place.
Task<bool> BluetoothPrinterService::connectToDevice(BleDevice device) {
  std::exception_ptr failure;
  try {
    co_await central_->connect(device, kConnectTimeout);
    const std::vector<BleService> services = co_await central_->discoverServices(device);
    std::optional<BleCharacteristic> writable;
    // The first writable characteristic in discovery order wins. If the first service only
    // notifies and the second offers a readable and then a writable one, the latter is taken and
    // later services are not looked at.
    for (const BleService& service : services) {
      auto it = std::find_if(service.characteristics.begin(), service.characteristics.end(),
                             [](const BleCharacteristic& c) { return c.write || c.writeWithoutResponse; });
      if (it != service.characteristics.end()) {
        writable = *it;
        break;
      }
    }
    if (!writable) {
      // A device that takes no writes cannot print, so the link just opened is closed again.
      co_await central_->disconnect(device);
      co_return false;
    }
    const std::string name = central_->platformName(device);
    printerDevice = device;
    printerCharacteristic = *writable;
    settings_.setBluetoothDeviceName(name);
    settings_.setBluetoothDeviceId(device.id);
    consoleLine("Bluetooth printer connected: " + name);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  consoleLine("Error connecting to Bluetooth printer: " + messageOf(failure));
  co_return false;
}

Task<void> BluetoothPrinterService::disconnect() {
  if (printerDevice) {
    // settle() turns a failed disconnect into a value, so the lines below still forget the
    // printer. They also run when nothing is held, which clears a printer stored by an earlier
    // run.
    Settled<> released = co_await settle(central_->disconnect(*printerDevice));
    if (released.failed()) consoleLine("Error disconnecting Bluetooth printer: " + messageOf(released.error));
  }
  printerDevice.reset();
  printerCharacteristic.reset();
  settings_.setBluetoothDeviceName("");
  settings_.setBluetoothDeviceId("");
}

Task<void> BluetoothPrinterService::sendBytes(ReceiptBytes bytes) {
  // Ends normally without a printer instead of throwing, so a caller should check holdsPrinter()
  // first, as runJob() does.
  if (!printerCharacteristic || !printerDevice) {
    consoleLine("No write characteristic available");
    co_return;
  }
  // The whole job goes to the printer it started on: a printer connected in the settings
  // meanwhile is held for the next receipt, and takes none of this one.
  const BleDevice device = *printerDevice;
  const BleCharacteristic characteristic = *printerCharacteristic;
  // A receipt of 600 bytes goes out from offsets 0, 256 and 512 as chunks of 256, 256 and 88
  // bytes; an empty one writes nothing.
  for (std::size_t offset = 0; offset < bytes.size(); offset += kChunkSize) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    std::vector<std::uint8_t> chunk(
        begin, begin + static_cast<std::ptrdiff_t>(std::min(kChunkSize, bytes.size() - offset)));
    Settled<> written = co_await settle(
        central_->write(device, characteristic, std::move(chunk), characteristic.writeWithoutResponse));
    if (written.failed()) {
      consoleLine("Error writing chunk to Bluetooth printer: " + messageOf(written.error));
      // Ends the loop, so the remaining chunks are not sent; runJob() turns the error into the
      // message. Chunks already written are not taken back.
      std::rethrow_exception(written.error);
    }
    // Also runs after the last chunk, which keeps the next queued receipt from following at once.
    co_await delay(kChunkPause);
  }
}

SunmiPrinterViewData& SunmiPrinterViewData::instance() {
  static auto* target = new SunmiPrinterViewData();
  return *target;
}

Task<void> SunmiPrinterViewData::printInvoice(const std::optional<OrdersData>&,
                                              const std::optional<OfflineOrderModel>&) {
  return ready();
}

}  // namespace till
