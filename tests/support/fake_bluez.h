#pragma once
// The fake BlueZ (tests/platform/bluetooth/fake_bluez.py, python3-dbusmock run with Debian's
// python3) on a private bus of its own: started by the constructor with one adapter "hci0",
// stopped by the destructor. The helpers add printers, turn the template's knobs and read
// its call log and the bytes written.

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace till::test {

class FakeBluez {
 public:
  static constexpr const char* kAdapterPath = "/org/bluez/hci0";

  // Throws when the bus or the fake does not come up.
  FakeBluez();
  ~FakeBluez();
  FakeBluez(const FakeBluez&) = delete;
  FakeBluez& operator=(const FakeBluez&) = delete;

  // A client connection to the private bus (owned here).
  GDBusConnection* bus() const { return bus_; }

  // A call to org.bluez; a failure is a test failure and gives null.
  GVariant* callOn(const char* path, const char* interface, const char* method, GVariant* params);
  // A call of the template's org.bluez.Mock methods at "/".
  void mock(const char* method, GVariant* params);
  // A device with one service and one characteristic of these flags ("" name: no Name at all);
  // its Alias is never its Name ("My " + name, or the address with dashes).
  void addPrinter(const char* address, const char* name, int rssi, std::vector<const char*> flags);
  void knob(const char* path, const char* key, const char* value);
  // How often the object's method was called.
  int callsOf(const char* path, const char* method);

  struct Written {
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::string type;  // "command" (without response) or "request"
    double at;         // seconds, monotonic
  };
  std::vector<Written> writes();

 private:
  bool hasOwner();

  GPid busPid_ = 0;
  GPid mockPid_ = 0;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace till::test
