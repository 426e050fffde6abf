/*
 * Stands in for real Bluetooth hardware through public fields: a test fills devices and the
 * failure switches, runs the code under test, then reads calls, connected and writes. Tasks come
 * back already finished, with a value or an error, except for a connect set to hang, which fails
 * once its timeout has passed. A scan reports through two streams, one for results and one for its
 * running state, and ends by timer or by stopScan. Connecting and disconnecting keep the connected
 * list up to date, but discovery and writes do not ask whether a device is in it.
 */
#pragma once
// FakeBleCentral: a Bluetooth LE central in memory for the printer service and screens. Its
// devices, their services and how each call ends are set by the test; every call is logged,
// and a write records its bytes, its kind and the (fake) clock's time.

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/loop.h"
#include "platform/bluetooth/ble_central.h"

namespace till::test {

class FakeBleCentral final : public BleCentral {
 public:
  // Both fail and hang end in an error: fail at once, hang only after the caller's timeout.
  enum class Connect { ok, fail, hang };
  struct Device {
    std::string name;
    int rssi = -50;
    std::vector<BleService> services;
    Connect connect = Connect::ok;
    bool discoverFails = false;
  };
  struct Write {
    std::string device;
    std::string characteristic;
    std::vector<std::uint8_t> bytes;
    bool withoutResponse;
    std::int64_t atMs;
  };

  bool adapterIsOn = true;
  std::map<std::string, Device> devices;  // by id
  std::vector<std::string> connected;
  // Calls that just read state, such as adapterOn and platformName, are not entered here, and
  // writes have their own list.
  std::vector<std::string> calls;  // "connect AA", "disconnect AA", "startScan", ...
  std::vector<Write> writes;
  int failWriteAt = 0;  // the n-th write (from 1) fails
  bool disconnectFails = false;
  bool scanFails = false;

  // A service with characteristics of the given flags ("w" write, "n" without response).
  static BleService service(const std::string& handle, std::vector<std::string> flags) {
    BleService s{handle, {}};
    int k = 0;
    // The handles are numbered in order: flags "w", "n", "wn" on service "s" give s/char0 with
    // write only, s/char1 without response only, and s/char2 with both.
    for (const std::string& f : flags) {
      s.characteristics.push_back({handle + "/char" + std::to_string(k++), f.find('w') != std::string::npos,
                                   f.find('n') != std::string::npos});
    }
    return s;
  }
  void addPrinter(const std::string& id, const std::string& name, std::vector<BleService> services,
                  int rssi = -50) {
    // Replaces a device of the same id and resets its connect and discovery behaviour to success,
    // so set those after this call.
    devices[id] = Device{name, rssi, std::move(services)};
  }
  std::vector<std::size_t> chunkSizes() const {
    std::vector<std::size_t> sizes;
    for (const Write& w : writes) sizes.push_back(w.bytes.size());
    return sizes;
  }
  // The bytes of the recorded writes joined in order, whatever device or characteristic they went
  // to; chunkSizes keeps the boundaries that are lost here.
  std::vector<std::uint8_t> written() const {
    std::vector<std::uint8_t> all;
    for (const Write& w : writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
  }
  // The scan results the next scan finds, published at its start.
  void publish() {
    std::vector<BleScanResult> list;
    // The list is complete each time and sorted by id, as the map is, not by the order of adding.
    for (const auto& [id, d] : devices) list.push_back({{id}, d.name, d.rssi});
    results_.add(std::move(list));
  }

  Task<bool> adapterOn() override { return ready(adapterIsOn); }
  Task<void> startScan(Millis timeout) override {
    calls.push_back("startScan");
    // A refused scan is logged but leaves both streams untouched.
    if (scanFails) return failed("Scan refused");
    scanning_.add(true);
    publish();
    scanTimer_ = Timer(timeout, [this] { scanning_.add(false); });
    return ready();
  }
  Task<void> stopScan() override {
    calls.push_back("stopScan");
    // The timer is cancelled because the end of the scan is published here instead.
    scanTimer_.cancel();
    scanning_.add(false);
    return ready();
  }
  Stream<std::vector<BleScanResult>>& scanResults() override { return results_; }
  Stream<bool>& isScanning() override { return scanning_; }
  std::vector<BleDevice> connectedDevices() override {
    std::vector<BleDevice> out;
    for (const std::string& id : connected) out.push_back({id});
    return out;
  }
  BleDevice deviceFromId(const std::string& id) override {
    calls.push_back("deviceFromId " + id);
    // Throws straight from the call, as there is no task to carry the error.
    if (id.find(':') == std::string::npos) throw std::runtime_error("Not a Bluetooth address: " + id);
    return {id};
  }
  std::string platformName(const BleDevice& device) override {
    auto it = devices.find(device.id);
    return it == devices.end() ? "" : it->second.name;
  }
  Task<void> connect(const BleDevice& device, Millis timeout) override {
    calls.push_back("connect " + device.id);
    auto it = devices.find(device.id);
    // An unknown device fails in the same way as one set to fail.
    if (it == devices.end() || it->second.connect == Connect::fail) return failed("Page Timeout");
    if (it->second.connect == Connect::hang) return hang(timeout);
    // Connecting again succeeds without listing the device twice.
    if (std::find(connected.begin(), connected.end(), device.id) == connected.end())
      connected.push_back(device.id);
    return ready();
  }
  Task<std::vector<BleService>> discoverServices(const BleDevice& device) override {
    calls.push_back("discover " + device.id);
    // The id must be in devices; at() throws for an unknown one.
    const Device& d = devices.at(device.id);
    if (d.discoverFails) {
      Completer<std::vector<BleService>> c;
      c.failWith(std::runtime_error("Discovery failed"));
      return c.task();
    }
    return ready(d.services);
  }
  Task<void> write(const BleDevice& device, const BleCharacteristic& c, std::vector<std::uint8_t> bytes,
                   bool withoutResponse) override {
    // Counts recorded writes, so 3 lets two through and fails the next. The switch then clears
    // itself, and a retry is recorded as the third write. The failed bytes appear neither in
    // writes nor in written().
    if (failWriteAt > 0 && failWriteAt == static_cast<int>(writes.size()) + 1) {
      failWriteAt = 0;
      return failed("Not connected");
    }
    writes.push_back({device.id, c.handle, std::move(bytes), withoutResponse, clock().nowMs()});
    return ready();
  }
  Task<void> disconnect(const BleDevice& device) override {
    calls.push_back("disconnect " + device.id);
    // The device leaves the list even when the call is set to report an error.
    std::erase(connected, device.id);
    if (disconnectFails) return failed("Disconnect refused");
    return ready();
  }

 private:
  static Task<void> failed(const char* why) {
    Completer<void> c;
    c.failWith(std::runtime_error(why));
    return c.task();
  }
  // A coroutine that touches no member, so it does not depend on the fake while it waits.
  static Task<void> hang(Millis timeout) {
    co_await delay(timeout);
    throw std::runtime_error("Connection timed out");
  }

  Stream<std::vector<BleScanResult>> results_{Stream<std::vector<BleScanResult>>::Latest{}, {}};
  Stream<bool> scanning_{Stream<bool>::Latest{}, false};
  Timer scanTimer_;
};

}  // namespace till::test
