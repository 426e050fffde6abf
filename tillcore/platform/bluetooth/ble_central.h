#pragma once
// BleCentral: the Bluetooth LE central the receipt printer is reached through: the adapter's
// state, a scan with its results and its flag, connections, service discovery and writes.
// Every operation runs on the main loop; a failure is an exception with the central's own
// words (a write to a device that is gone, a connection past its time limit).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

// A device handle: the identifier text the central gives the device (with BlueZ, its
// address "AA:BB:CC:DD:EE:FF").
struct BleDevice {
  std::string id;
  bool operator==(const BleDevice&) const = default;
};

struct BleScanResult {
  BleDevice device;
  std::string name;  // the platform name; "" when the device has none
  int rssi = 0;      // dBm
  bool operator==(const BleScanResult&) const = default;
};

struct BleCharacteristic {
  std::string handle;  // the central's own reference
  bool write = false;
  bool writeWithoutResponse = false;
  bool operator==(const BleCharacteristic&) const = default;
};

struct BleService {
  std::string handle;
  std::vector<BleCharacteristic> characteristics;  // in the device's order
};

class BleCentral {
 public:
  virtual ~BleCentral() = default;

  // Whether the adapter is on (no adapter counts as off).
  virtual Task<bool> adapterOn() = 0;
  // Starts a scan without filters that the central ends by itself after the time-out.
  virtual Task<void> startScan(Millis timeout) = 0;
  virtual Task<void> stopScan() = 0;
  // The whole list of the current scan, one entry per device, at every change; the last
  // list stays after the scan ends. Both streams give a new listener their latest value.
  virtual Stream<std::vector<BleScanResult>>& scanResults() = 0;
  virtual Stream<bool>& isScanning() = 0;

  // The devices this central connected and that are still connected, in connection order.
  virtual std::vector<BleDevice> connectedDevices() = 0;
  // A handle for an identifier text; throws for a text that cannot name a device.
  virtual BleDevice deviceFromId(const std::string& id) = 0;
  // The name the central knows for the device, "" when it knows none.
  virtual std::string platformName(const BleDevice& device) = 0;

  // Fails when the connection is not made within the time-out.
  virtual Task<void> connect(const BleDevice& device, Millis timeout) = 0;
  // The device's services in order, each with its characteristics in order.
  virtual Task<std::vector<BleService>> discoverServices(const BleDevice& device) = 0;
  virtual Task<void> write(const BleDevice& device, const BleCharacteristic& characteristic,
                           std::vector<std::uint8_t> bytes, bool withoutResponse) = 0;
  virtual Task<void> disconnect(const BleDevice& device) = 0;
};

}  // namespace till
