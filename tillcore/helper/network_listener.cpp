#include "helper/network_listener.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "Database/global_data.h"
#include "platform/connectivity/connectivity.h"
#include "platform/console.h"
#include "platform/installation_settings.h"

namespace till {
namespace {

using Callback = std::shared_ptr<std::function<void(bool)>>;

// Every check (initial or change) takes the next number; only the newest may answer.
std::uint64_t& newestCheck() {
  static std::uint64_t number = 0;
  return number;
}

// The callback of the current listener, for a check asked for outside of a change.
Callback& currentListener() {
  static Callback callback;
  return callback;
}

bool anyAddress(const HostAddresses& addresses) {
  return std::any_of(addresses.begin(), addresses.end(), [](const auto& a) { return !a.empty(); });
}

Task<void> initialCheck(Callback callback, std::uint64_t check) {
  NetworkState state = co_await connectivity().checkConnectivity();
  bool online = false;
  if (!hasNoConnection(state)) online = co_await hasInternetConnection();
  if (check == newestCheck()) (*callback)(online);
}

Task<void> changeCheck(Callback callback, NetworkState state, std::uint64_t check) {
  consoleLine("Connection Status was updated: " + networkStateText(state));
  if (hasNoConnection(state)) {
    consoleLine("No Network (WiFi/Mobile)");
    (*callback)(false);
    co_return;
  }
  bool online = co_await hasInternetConnection();
  // An overtaken probe says nothing: its line would contradict the newer answer.
  if (check != newestCheck()) co_return;
  consoleLine(online ? "Internet Connection Available" : "No Internet despite network");
  (*callback)(online);
}

}  // namespace

Task<bool> hasInternetConnection() {
  // The store decides: a loopback or shop-network store is reachable without DNS.
  std::string storeUrl;
  try {
    storeUrl = readInstallationSettings().storeUrl;
  } catch (const std::exception&) {
    // No usable settings: the public probe alone.
  }
  if (!storeUrl.empty() && co_await acceptsConnection(storeUrl, kStoreProbeLimit)) co_return true;
  ProbeHosts hosts = probeHosts();
  try {
    HostAddresses first = co_await lookupHost(hosts.first, kFirstProbeLimit);
    if (!first.empty() && !first.front().empty()) co_return true;
  } catch (const std::exception&) {
    // A failed first look-up moves on to the second host.
  }
  try {
    HostAddresses second = co_await lookupHost(hosts.second, kSecondProbeLimit);
    co_return anyAddress(second);
  } catch (const std::exception&) {
    co_return false;
  }
}

void listenToNetworkChanges(std::function<void(bool)> callback) {
  connectivitySubscription().cancel();
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(callback));
  currentListener() = shared;
  spawn(initialCheck(shared, ++newestCheck()));
  connectivitySubscription() = connectivity().onConnectivityChanged().listen(
      [shared](const NetworkState& state) { spawn(changeCheck(shared, state, ++newestCheck())); });
}

Task<bool> checkConnectionAgain() {
  const std::uint64_t check = ++newestCheck();
  const bool online = co_await hasInternetConnection();
  // A newer check (a change meanwhile) answers for itself.
  if (check != newestCheck()) co_return GlobalData::internetAvailable;
  if (Callback listener = currentListener()) {
    (*listener)(online);
  } else {
    GlobalData::internetAvailable = online;
  }
  co_return online;
}

Task<void> initiateNetworkTracking() {
  NetworkState state = co_await connectivity().checkConnectivity();
  if (hasNoConnection(state)) {
    GlobalData::internetAvailable = false;
  } else {
    GlobalData::internetAvailable = co_await hasInternetConnection();
  }
  listenToNetworkChanges([](bool online) { GlobalData::internetAvailable = online; });
}

Subscription& connectivitySubscription() {
  static Subscription subscription;
  return subscription;
}

void stopListeningToNetworkChanges() {
  connectivitySubscription().cancel();
  currentListener().reset();
}

}  // namespace till
