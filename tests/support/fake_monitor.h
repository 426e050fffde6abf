#pragma once
// A GNetworkMonitor whose availability the test sets. Like the system's monitors it emits
// "network-changed" for every route change, also when the availability stays as it was.

#include <gio/gio.h>

namespace till::test {

class FakeMonitor {
 public:
  explicit FakeMonitor(bool available = true);
  ~FakeMonitor();
  FakeMonitor(const FakeMonitor&) = delete;
  FakeMonitor& operator=(const FakeMonitor&) = delete;

  GNetworkMonitor* get() const { return monitor_; }
  void setAvailable(bool available);
  // A route change that leaves the availability as it was.
  void routeChanged();

 private:
  GNetworkMonitor* monitor_;
};

}  // namespace till::test
