#pragma once
// BluezCentral: the Bluetooth LE central over BlueZ ("org.bluez") on a D-Bus connection that
// is handed in (the system bus in the product, a private bus in tests).
//
// - The adapter is the lowest object path with org.bluez.Adapter1; none counts as off.
// - A scan is Adapter1.StartDiscovery with an empty filter, ended by our own timer. A device
//   enters the results once an RSSI is seen for it in this scan; the list stays after the
//   scan. The listed name is Device1.Name (never Alias, which falls back to the address).
// - Services and characteristics are ordered by their object paths (attribute handles).
// - A write without response longer than the characteristic's MTU − 3 goes in pieces.
// - Signals are taken only from the owner of "org.bluez".

#include <gio/gio.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/async/loop.h"
#include "platform/bluetooth/ble_central.h"

namespace till {

// A failure of a BlueZ call: the D-Bus error's name and BlueZ's own message.
struct BleError : std::runtime_error {
  BleError(std::string name, const std::string& message)
      : std::runtime_error(message), name(std::move(name)) {}
  std::string name;
};

class BluezCentral final : public BleCentral {
 public:
  // connection may be null (no system bus): every operation then fails with unreachable.
  BluezCentral(GDBusConnection* connection, std::string unreachable = "");
  ~BluezCentral() override;
  BluezCentral(const BluezCentral&) = delete;
  BluezCentral& operator=(const BluezCentral&) = delete;

  Task<bool> adapterOn() override;
  Task<void> startScan(Millis timeout) override;
  Task<void> stopScan() override;
  Stream<std::vector<BleScanResult>>& scanResults() override { return results_; }
  Stream<bool>& isScanning() override { return scanning_; }
  std::vector<BleDevice> connectedDevices() override;
  BleDevice deviceFromId(const std::string& id) override;
  std::string platformName(const BleDevice& device) override;
  Task<void> connect(const BleDevice& device, Millis timeout) override;
  Task<std::vector<BleService>> discoverServices(const BleDevice& device) override;
  Task<void> write(const BleDevice& device, const BleCharacteristic& characteristic,
                   std::vector<std::uint8_t> bytes, bool withoutResponse) override;
  Task<void> disconnect(const BleDevice& device) override;

  // How long one write call may take.
  static constexpr int kWriteTimeoutMs = 5000;

 private:
  struct Objects;
  Task<void> refresh();
  std::string adapterPath() const;
  std::string devicePath(const std::string& id) const;
  void onSignal(const char* path, const char* interface, const char* member, GVariant* parameters);
  void publishResults();
  void setScanning(bool on);
  void checkReachable() const;

  GDBusConnection* connection_;
  std::string unreachable_;
  std::unique_ptr<Objects> objects_;
  std::vector<unsigned> subscriptions_;
  std::shared_ptr<BluezCentral*> self_;  // reset in the destructor: late replies find nothing
  std::set<std::string> seenThisScan_;   // device paths with an RSSI in the current scan
  std::vector<BleScanResult> lastResults_;
  std::map<std::string, std::string> knownNames_;  // by id, from scans and connections
  std::vector<std::string> connectedIds_;
  Stream<std::vector<BleScanResult>> results_{Stream<std::vector<BleScanResult>>::Latest{}, {}};
  Stream<bool> scanning_{Stream<bool>::Latest{}, false};
  bool isScanning_ = false;
  bool refreshing_ = false;
  Timer scanTimer_;
  std::vector<std::pair<std::string, std::shared_ptr<Completer<void>>>> resolveWaiters_;  // by device path
};

// The central over the system bus, made at first use and never released.
std::shared_ptr<BleCentral> systemBleCentral();

}  // namespace till
