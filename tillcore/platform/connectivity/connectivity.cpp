/*
 * Answers three questions on GIO: is there a route out, does a host name resolve, does a server
 * accept a TCP connection. The monitor service turns route signals into a stream of state changes.
 * A look-up or connection attempt is a shared record of completer, cancellable and timer: the
 * public function starts the timer and the GIO call, and whichever ends first completes the task.
 * Two process-wide slots hold the installed service and the probe host names, and fall back to
 * defaults while empty.
 */
#include "platform/connectivity/connectivity.h"

#include <gio/gio.h>

#include <algorithm>
#include <stdexcept>

#include "platform/async/loop.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

std::shared_ptr<ConnectivityService>& installedService() {
  static std::shared_ptr<ConnectivityService> service;
  return service;
}

ProbeHosts& installedHosts() {
  static ProbeHosts hosts;
  return hosts;
}

// Two names kept by the internet's registries, answered by many independent servers.
constexpr const char* kFirstProbeHost = "example.com";
constexpr const char* kSecondProbeHost = "example.org";

// One look-up in flight. GIO always calls back, also after a cancel, so the callback owns
// the last reference; the time-out only completes the task early and cancels.
struct Lookup {
  // Completed by lookupFinished or by the timer in lookupHost.
  Completer<HostAddresses> done;
  GCancellable* cancellable = g_cancellable_new();
  Timer limit;
  ~Lookup() { g_object_unref(cancellable); }
};

void lookupFinished(GObject* source, GAsyncResult* result, gpointer data) {
  // GIO carries the record as a heap-allocated shared_ptr; the holder deletes that on each return
  // path, so the record goes when this function ends.
  std::unique_ptr<std::shared_ptr<Lookup>> holder(static_cast<std::shared_ptr<Lookup>*>(data));
  std::shared_ptr<Lookup> lookup = *holder;
  lookup->limit.cancel();
  GError* error = nullptr;
  GList* list = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, &error);
  if (error) {
    // A cancel came from our own time-out, which has already answered.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      lookup->done.failWith(std::runtime_error(error->message));
    }
    g_error_free(error);
    return;
  }
  HostAddresses addresses;
  // Each address is copied as raw bytes, 4 for IPv4 and 16 for IPv6, before the list that owns it
  // is freed.
  for (GList* it = list; it; it = it->next) {
    auto* address = G_INET_ADDRESS(it->data);
    const auto* bytes = g_inet_address_to_bytes(address);
    std::size_t size = g_inet_address_get_native_size(address);
    addresses.emplace_back(bytes, bytes + size);
  }
  g_resolver_free_addresses(list);
  lookup->done.complete(std::move(addresses));
}

}  // namespace

// An empty state counts as connected here, since only the kind "none" is looked for.
bool hasNoConnection(const NetworkState& state) {
  return std::find(state.begin(), state.end(), kConnectionNone) != state.end();
}

std::string networkStateText(const NetworkState& state) {
  std::string text = "[";
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (i) text += ", ";
    text += state[i];
  }
  return text + "]";
}

NetworkMonitorConnectivity::NetworkMonitorConnectivity(GNetworkMonitor* monitor)
    : monitor_(G_NETWORK_MONITOR(g_object_ref(monitor ? monitor : g_network_monitor_get_default()))) {
  // Read before the signal is connected, so the first signal already has a state to be compared
  // with.
  last_ = current();
  handler_ =
      g_signal_connect_swapped(monitor_, "network-changed", G_CALLBACK(+[](NetworkMonitorConnectivity* self) {
                                 safeCall("Network monitor", [self] { self->networkChanged(); });
                               }),
                               this);
}

NetworkMonitorConnectivity::~NetworkMonitorConnectivity() {
  // The monitor can outlive this object and the handler holds a raw pointer to it, so the handler
  // goes first.
  g_signal_handler_disconnect(monitor_, handler_);
  g_object_unref(monitor_);
}

NetworkState NetworkMonitorConnectivity::current() const {
  bool available = g_network_monitor_get_network_available(monitor_);
  return {std::string(available ? kConnectionOther : kConnectionNone)};
}

Task<NetworkState> NetworkMonitorConnectivity::checkConnectivity() { return ready(current()); }

void NetworkMonitorConnectivity::networkChanged() {
  // The monitor signals every route change; the service reports changes of the state only.
  NetworkState now = current();
  // A move from one route to another leaves ["other"] equal to ["other"] and adds nothing to the
  // stream.
  if (now == last_) return;
  last_ = now;
  changes_.add(std::move(now));
}

ConnectivityService& connectivity() {
  // The slot is tested on each call, so a null set later makes the next call build a new default.
  // The slot owns the service: the returned reference must not be kept across a replacement.
  auto& service = installedService();
  if (!service) service = std::make_shared<NetworkMonitorConnectivity>();
  return *service;
}

void setConnectivityService(std::shared_ptr<ConnectivityService> service) {
  installedService() = std::move(service);
}

Task<HostAddresses> lookupHost(const std::string& host, Millis limit) {
  auto lookup = std::make_shared<Lookup>();
  Task<HostAddresses> answer = lookup->done.task();
  // The record owns the timer, so a strong reference in the timer's callback would make the record
  // keep itself alive.
  std::weak_ptr<Lookup> weak = lookup;
  lookup->limit = Timer(limit, [weak] {
    if (auto l = weak.lock()) {
      // The empty answer goes out before the cancel; the cancelled callback then leaves the task
      // alone.
      l->done.complete(HostAddresses{});
      g_cancellable_cancel(l->cancellable);
    }
  });
  GResolver* resolver = g_resolver_get_default();
  g_resolver_lookup_by_name_async(resolver, host.c_str(), lookup->cancellable, lookupFinished,
                                  new std::shared_ptr<Lookup>(lookup));
  g_object_unref(resolver);
  return answer;
}

namespace {

// One connection attempt in flight; as with a look-up, the callback owns the last reference.
struct Attempt {
  Completer<bool> done;
  GCancellable* cancellable = g_cancellable_new();
  Timer limit;
  ~Attempt() { g_object_unref(cancellable); }
};

void attemptFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Attempt>> holder(static_cast<std::shared_ptr<Attempt>*>(data));
  std::shared_ptr<Attempt> attempt = *holder;
  attempt->limit.cancel();
  GError* error = nullptr;
  GSocketConnection* connection =
      g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, &error);
  // Read before the error is freed, because the last line still needs to know about a cancel.
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (connection) {
    // Only the fact of connecting counts, so the connection is closed without sending anything.
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
  // A cancel came from the time-out, which has already answered.
  if (!cancelled) attempt->done.complete(connection != nullptr);
}

}  // namespace

Task<bool> acceptsConnection(const std::string& address, Millis limit) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  // The host text belongs to uri, which is therefore released only after the connect call has
  // received it.
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host || !*host) {
    if (uri) g_uri_unref(uri);
    return ready(false);
  }
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  int port = g_uri_get_port(uri);
  if (port <= 0) port = scheme == "https" ? 443 : 80;
  auto attempt = std::make_shared<Attempt>();
  Task<bool> answer = attempt->done.task();
  std::weak_ptr<Attempt> weak = attempt;
  attempt->limit = Timer(limit, [weak] {
    if (auto a = weak.lock()) {
      a->done.complete(false);
      g_cancellable_cancel(a->cancellable);
    }
  });
  GSocketClient* client = g_socket_client_new();
  g_socket_client_connect_to_host_async(client, host, static_cast<guint16>(port), attempt->cancellable,
                                        attemptFinished, new std::shared_ptr<Attempt>(attempt));
  g_object_unref(client);
  g_uri_unref(uri);
  return answer;
}

ProbeHosts probeHosts() {
  const ProbeHosts& set = installedHosts();
  // The defaults apply only when both names are empty; a pair with one name set is returned as it
  // is.
  if (set.first.empty() && set.second.empty()) return {kFirstProbeHost, kSecondProbeHost};
  return set;
}

void setProbeHosts(ProbeHosts hosts) { installedHosts() = std::move(hosts); }

}  // namespace till
