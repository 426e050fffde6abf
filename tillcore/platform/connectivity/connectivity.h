#pragma once
// The operating system's network state and the host-name look-ups of the internet probe.
//
// A network state is the list of current connection kinds; the kind "none" stands for no
// connection at all. GIO's network monitor tells whether the machine has a route to the
// outside, not through what, so the product reports ["other"] or ["none"].
//
// Both are process-wide and replaceable: tests install their own service, resolver
// (g_resolver_set_default) and probe host names, because CI has neither networks nor DNS.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/stream.h"
#include "platform/async/task.h"

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace till {

using NetworkState = std::vector<std::string>;

inline constexpr std::string_view kConnectionNone = "none";
inline constexpr std::string_view kConnectionOther = "other";

// True when the state holds the kind "none".
bool hasNoConnection(const NetworkState& state);
// The state's text form for the console: "[other]", "[none]", "[wifi, vpn]".
std::string networkStateText(const NetworkState& state);

class ConnectivityService {
 public:
  virtual ~ConnectivityService() = default;
  // The current state. May fail; callers let the failure reach the unhandled-error report.
  virtual Task<NetworkState> checkConnectivity() = 0;
  // Later states, each reported only when it differs from the one before.
  virtual Stream<NetworkState>& onConnectivityChanged() = 0;
};

// The service over a GNetworkMonitor (the system's default one when none is given).
class NetworkMonitorConnectivity final : public ConnectivityService {
 public:
  explicit NetworkMonitorConnectivity(GNetworkMonitor* monitor = nullptr);
  ~NetworkMonitorConnectivity() override;
  NetworkMonitorConnectivity(const NetworkMonitorConnectivity&) = delete;
  NetworkMonitorConnectivity& operator=(const NetworkMonitorConnectivity&) = delete;

  Task<NetworkState> checkConnectivity() override;
  Stream<NetworkState>& onConnectivityChanged() override { return changes_; }

 private:
  NetworkState current() const;
  void networkChanged();

  GNetworkMonitor* monitor_;
  unsigned long handler_ = 0;
  NetworkState last_;
  Stream<NetworkState> changes_;
};

// The process-wide service, created at first use over the default monitor.
ConnectivityService& connectivity();
// Replaces it (tests); null brings back the default one.
void setConnectivityService(std::shared_ptr<ConnectivityService> service);

// The raw form (bytes) of each address of a host, in the resolver's order.
using HostAddresses = std::vector<std::vector<std::uint8_t>>;

// Resolves a host name (any address family) through GIO's default resolver. A look-up still
// running after `limit` is cancelled and answers an empty list; a resolver error fails the
// task with the resolver's message. The limit runs on the process clock.
Task<HostAddresses> lookupHost(const std::string& host, Millis limit);

// Whether the server of `address` (an http or https address: its host and port, the scheme's
// port when it names none) accepts a TCP connection within `limit` (on the process clock).
// Never fails: false for an address that names no host.
Task<bool> acceptsConnection(const std::string& address, Millis limit);

// The two public host names the internet probe resolves.
struct ProbeHosts {
  std::string first;
  std::string second;
};
ProbeHosts probeHosts();
// Replaces them (tests); the defaults come back with setProbeHosts({}).
void setProbeHosts(ProbeHosts hosts);

}  // namespace till
