/*
 * Speaks to BlueZ over D-Bus and keeps a local mirror of its objects, from which the scan list,
 * connection states, names and services are read. `refresh()` replaces the mirror whole from
 * GetManagedObjects, and `onSignal()` patches it between refreshes and passes changes on to the
 * scan streams and to a waiting `connect()`. Operations are coroutines that usually refresh first,
 * resolve a device to an object path and then make their bus calls, with failures arriving as
 * BleError. Since a signal or a refresh can change the mirror at any suspension, pointers into it
 * must not be kept across a `co_await`. Callbacks that may outlive the central reach it through
 * the cell `self_`, which the destructor empties.
 */
#include "platform/bluetooth/bluez_central.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/console.h"

namespace till {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";

using VariantPtr = std::shared_ptr<GVariant>;
VariantPtr adopt(GVariant* v) { return VariantPtr(g_variant_ref_sink(v), g_variant_unref); }

BleError errorOf(GError* error) {
  std::string name;
  // For an error GLib has no mapping for, the remote name exists only as a prefix of the message,
  // so it has to be read before the strip below removes that prefix.
  if (gchar* remote = g_dbus_error_get_remote_error(error)) {
    name = remote;
    g_free(remote);
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    // The call's own time limit has no remote name. It gets the same word that the timer in
    // `connect()` uses, so both kinds of expiry are handled by one test there. Other local errors
    // keep an empty name.
    name = "timeout";
  }
  g_dbus_error_strip_remote_error(error);
  return BleError(name, error->message);
}

// One method call of BlueZ; the reply, or the call's error as a BleError.
Task<VariantPtr> call(GDBusConnection* connection, const std::string& path, const char* interface,
                      const char* method, GVariant* parameters, int timeoutMs = -1) {
  Completer<VariantPtr> done;
  // A floating `parameters` is consumed by this call, so callers build one inline and never unref
  // it. A `timeoutMs` of -1 means GDBus's default limit. The reply type is left unchecked, so each
  // caller unpacks what it expects.
  g_dbus_connection_call(
      connection, kBluez, path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      timeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The heap copy of the completer belongs to this callback from here on and is freed on
        // both the failing and the succeeding path.
        std::unique_ptr<Completer<VariantPtr>> waiting(static_cast<Completer<VariantPtr>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
          BleError failure = errorOf(error);
          g_error_free(error);
          waiting->failWith(std::move(failure));
          return;
        }
        waiting->complete(adopt(reply));
      },
      new Completer<VariantPtr>(done));
  return done.task();
}

std::string upper(std::string text) {
  // `toupper` is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "XX:XX:XX:XX:XX:XX" of hex digits.
bool isBluetoothAddress(const std::string& id) {
  if (id.size() != 17) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Six pairs of digits and five colons make 17 characters, with the colons at 2, 5, 8, 11 and
    // 14, which are the indexes that leave 2 when divided by 3.
    const bool colon = i % 3 == 2;
    const char c = id[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (colon ? c != ':' : !hex) return false;
  }
  return true;
}

// The attribute handle of a GATT object: its Handle, else the hex digits that end its path.
unsigned long handleOf(const std::string& path, GVariant* handle) {
  // The result is used only as a sort key in `discoverServices()`, so the type is checked and an
  // unusable property falls through to the path instead of failing.
  if (handle && g_variant_is_of_type(handle, G_VARIANT_TYPE_UINT16)) return g_variant_get_uint16(handle);
  // For a path ending in "char000b" the last character that is no hex digit is the "r", so parsing
  // starts at "000b" and gives 11. A path that ends in no hex digit gives 0.
  std::size_t digits = path.find_last_not_of("0123456789abcdefABCDEF") + 1;
  return std::strtoul(path.c_str() + digits, nullptr, 16);
}

}  // namespace

// The objects of org.bluez: path → interface → property → value.
struct BluezCentral::Objects {
  std::map<std::string, std::map<std::string, std::map<std::string, VariantPtr>>> byPath;

  // The pointer is borrowed: the caller must not unref it, and it dies when a merge replaces the
  // value or `refresh()` clears the map. Null stands for an unknown path, interface or property
  // alike.
  GVariant* property(const std::string& path, const char* interface, const char* name) const {
    auto p = byPath.find(path);
    if (p == byPath.end()) return nullptr;
    auto i = p->second.find(interface);
    if (i == p->second.end()) return nullptr;
    auto v = i->second.find(name);
    return v == i->second.end() ? nullptr : v->second.get();
  }
  bool has(const std::string& path, const char* interface) const {
    auto p = byPath.find(path);
    return p != byPath.end() && p->second.count(interface) > 0;
  }
  std::string text(const std::string& path, const char* interface, const char* name) const {
    GVariant* v = property(path, interface, name);
    // GLib's getters demand the exact type, so a value of another type is treated like a missing
    // one and reads as "". `objectPath()` and `flag()` follow the same rule.
    return v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "";
  }
  std::string objectPath(const std::string& path, const char* interface, const char* name) const {
    GVariant* v = property(path, interface, name);
    return v && g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH) ? g_variant_get_string(v, nullptr) : "";
  }
  bool flag(const std::string& path, const char* interface, const char* name) const {
    GVariant* v = property(path, interface, name);
    return v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
  }
  // Merges an a{sv} of one interface.
  void merge(const std::string& path, const std::string& interface, GVariant* dict) {
    // Indexing creates the path and the interface even for an empty dictionary, so `has()` is true
    // for an interface without properties. Merging adds or overwrites values and never removes
    // any.
    auto& props = byPath[path][interface];
    GVariantIter it;
    const gchar* key;
    GVariant* value;
    // The "&s" below lends the key, which the map copies, while "v" hands over a reference of its
    // own that the VariantPtr then releases.
    g_variant_iter_init(&it, dict);
    while (g_variant_iter_next(&it, "{&sv}", &key, &value)) props[key] = VariantPtr(value, g_variant_unref);
  }
  // Merges an a{sa{sv}} of interfaces.
  void mergeInterfaces(const std::string& path, GVariant* interfaces) {
    GVariantIter it;
    const gchar* name;
    GVariant* dict;
    g_variant_iter_init(&it, interfaces);
    // `g_variant_iter_next` does not free what it returned in the previous round, so the
    // dictionary taken with "@" needs the unref in the body.
    while (g_variant_iter_next(&it, "{&s@a{sv}}", &name, &dict)) {
      merge(path, name, dict);
      g_variant_unref(dict);
    }
  }
};

// A null connection is allowed: the central is still built, and its bus operations then fail
// through `checkReachable()` with the text given here.
BluezCentral::BluezCentral(GDBusConnection* connection, std::string unreachable)
    : connection_(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr),
      unreachable_(std::move(unreachable)),
      objects_(std::make_unique<Objects>()),
      self_(std::make_shared<BluezCentral*>(this)) {
  if (!connection_) return;
  auto handler = [](GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                    const gchar* member, GVariant* parameters, gpointer data) {
    // The user data is the cell, not the central, so a signal delivered after destruction finds
    // null here and returns.
    BluezCentral* self = *static_cast<std::shared_ptr<BluezCentral*>*>(data)->get();
    if (!self) return;
    safeCall("Bluetooth signal", [&] { self->onSignal(path, interface, member, parameters); });
  };
  // Each subscription owns its own heap copy of the shared pointer, and GLib frees it through this
  // function once the subscription is gone.
  auto release = [](gpointer data) { delete static_cast<std::shared_ptr<BluezCentral*>*>(data); };
  // Only the owner of org.bluez is heard: no other process can make up devices or states.
  for (const char* interface : {kProperties, kObjectManager}) {
    // Path, member and first argument are left open, so signals of every BlueZ object arrive and
    // `onSignal()` sorts them by interface and member.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_, kBluez, interface, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, handler,
        new std::shared_ptr<BluezCentral*>(self_), release));
  }
}

// The cell is emptied before anything is torn down, so late timers, signals and refresh
// continuations see null. The connection is released last because unsubscribing still needs it.
BluezCentral::~BluezCentral() {
  *self_ = nullptr;
  for (unsigned id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_, id);
  if (connection_) g_object_unref(connection_);
}

void BluezCentral::checkReachable() const {
  if (!connection_) throw BleError("", "The system's Bluetooth service cannot be reached: " + unreachable_);
}

// The old mirror is dropped only once the reply is there, so a failed call leaves it as it was.
// Clearing and refilling happen without a suspension between them, so other code on the loop never
// sees a half-filled mirror.
Task<void> BluezCentral::refresh() {
  checkReachable();
  VariantPtr reply = co_await call(connection_, "/", kObjectManager, "GetManagedObjects", nullptr);
  objects_->byPath.clear();
  // The reply is a tuple whose only member is the dictionary of objects. The child comes with its
  // own reference, released after the loop.
  GVariant* all = g_variant_get_child_value(reply.get(), 0);
  GVariantIter it;
  const gchar* path;
  GVariant* interfaces;
  g_variant_iter_init(&it, all);
  while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    objects_->mergeInterfaces(path, interfaces);
    g_variant_unref(interfaces);
  }
  g_variant_unref(all);
}

std::string BluezCentral::adapterPath() const {
  for (const auto& [path, interfaces] : objects_->byPath)  // ordered: the lowest path first
    if (interfaces.count(kAdapter)) return path;
  return "";
}

// The mirror is searched by address first, ignoring case. Failing that, the path is composed:
// "aa:bb:cc:dd:ee:ff" with no known adapter gives "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF". Such a
// path may name no existing object, which is why `connect()` checks it with `has()`.
std::string BluezCentral::devicePath(const std::string& id) const {
  for (const auto& [path, interfaces] : objects_->byPath)
    if (interfaces.count(kDevice) && upper(objects_->text(path, kDevice, "Address")) == upper(id))
      return path;
  std::string tail = upper(id);
  std::replace(tail.begin(), tail.end(), ':', '_');
  std::string adapter = adapterPath();
  return (adapter.empty() ? std::string("/org/bluez/hci0") : adapter) + "/dev_" + tail;
}

// The mirror is patched before anything reacts, so the reactions below read the new state from it
// and not from the signal.
void BluezCentral::onSignal(const char* path, const char* interface, const char* member,
                            GVariant* parameters) {
  const std::string signal = member;
  if (std::string(interface) == kObjectManager && signal == "InterfacesAdded") {
    const gchar* added;
    GVariant* interfaces;
    g_variant_get(parameters, "(&o@a{sa{sv}})", &added, &interfaces);
    objects_->mergeInterfaces(added, interfaces);
    g_variant_unref(interfaces);
    // A signal strength is what marks a device as heard. One that is added without RSSI stays off
    // the list until a property change brings it.
    if (isScanning_ && objects_->property(added, kDevice, "RSSI")) {
      seenThisScan_.insert(added);
      publishResults();
    }
  } else if (std::string(interface) == kObjectManager && signal == "InterfacesRemoved") {
    const gchar* removed;
    GVariant* names;
    g_variant_get(parameters, "(&o@as)", &removed, &names);
    GVariantIter it;
    const gchar* name;
    g_variant_iter_init(&it, names);
    while (g_variant_iter_next(&it, "&s", &name)) objects_->byPath[removed].erase(name);
    g_variant_unref(names);
  } else if (std::string(interface) == kProperties && signal == "PropertiesChanged") {
    const gchar* changedInterface;
    GVariant* changed;
    g_variant_get(parameters, "(&s@a{sv}@as)", &changedInterface, &changed, nullptr);
    objects_->merge(path, changedInterface, changed);
    const std::string which = changedInterface;
    if (which == kDevice) {
      // Only an RSSI in this very signal counts as being heard. Looking in the mirror instead
      // would let an older value put the device on the list.
      if (GVariant* rssi = g_variant_lookup_value(changed, "RSSI", nullptr)) {
        g_variant_unref(rssi);
        if (isScanning_) seenThisScan_.insert(path);
      }
      if (seenThisScan_.count(path)) publishResults();
      if (objects_->flag(path, kDevice, "ServicesResolved")) {
        // Iterates over a copy, because completing a waiter can let `connect()` finish, and its
        // `Unwait` then erases from `resolveWaiters_`.
        auto waiters = resolveWaiters_;
        for (auto& [devicePath, waiter] : waiters)
          if (devicePath == path) waiter->complete();
      }
    } else if (which == kAdapter && isScanning_ && !objects_->flag(path, kAdapter, "Discovering") &&
               objects_->property(path, kAdapter, "Discovering")) {
      // `flag()` is also false when Discovering was never reported, so the condition asks for the
      // property as well. This is how a discovery that BlueZ ended by itself reaches the
      // listeners.
      setScanning(false);
    }
    g_variant_unref(changed);
  }
}

void BluezCentral::publishResults() {
  // A device first heard of by a property change is read whole before it is listed.
  bool incomplete = false;
  for (const std::string& path : seenThisScan_)
    incomplete =
        incomplete || !objects_->has(path, kDevice) || objects_->text(path, kDevice, "Address").empty();
  if (incomplete && !refreshing_) {
    // Set before the read starts, so signals arriving meanwhile do not each start another. Those
    // calls go on below and publish what is complete so far.
    refreshing_ = true;
    // The central may be destroyed before the reply comes, so the continuation checks both that
    // the cell still exists and that it still points to a central. After a failed read nothing is
    // published, and the next signal for a listed device tries again.
    std::weak_ptr<BluezCentral*> self = self_;
    Task<void> reading = refresh();
    reading.whenDone([self, reading] {
      auto s = self.lock();
      if (!s || !*s) return;
      (*s)->refreshing_ = false;
      if (!reading.failed()) (*s)->publishResults();
    });
    return;
  }
  std::vector<BleScanResult> list;
  for (const std::string& path : seenThisScan_) {
    GVariant* rssi = objects_->property(path, kDevice, "RSSI");
    BleScanResult r;
    r.device.id = objects_->text(path, kDevice, "Address");
    r.name = objects_->text(path, kDevice, "Name");
    r.rssi = rssi && g_variant_is_of_type(rssi, G_VARIANT_TYPE_INT16) ? g_variant_get_int16(rssi) : 0;
    // Reached for a device whose read is still under way: it is left out for now and not listed
    // without an address.
    if (r.device.id.empty()) continue;
    // Kept apart from the mirror, so `platformName()` can still answer after BlueZ has dropped the
    // device. An empty name never overwrites a known one.
    if (!r.name.empty()) knownNames_[r.device.id] = r.name;
    list.push_back(std::move(r));
  }
  lastResults_ = list;
  results_.add(std::move(list));
}

// The timer is cancelled even when the flag is already down, while listeners are told only of real
// changes.
void BluezCentral::setScanning(bool on) {
  if (!on) scanTimer_.cancel();
  if (isScanning_ == on) return;
  isScanning_ = on;
  scanning_.add(on);
}

Task<bool> BluezCentral::adapterOn() {
  bool reached = true;
  try {
    co_await refresh();
  } catch (const BleError&) {
    // The same answer covers a central without a connection, since `refresh()` then throws a
    // BleError too.
    reached = false;  // no owner of org.bluez: no adapter
  }
  if (!reached) co_return false;
  const std::string adapter = adapterPath();
  co_return !adapter.empty() && objects_->flag(adapter, kAdapter, "Powered");
}

Task<void> BluezCentral::startScan(Millis timeout) {
  co_await refresh();
  const std::string adapter = adapterPath();
  if (adapter.empty()) throw BleError("", "No Bluetooth adapter");
  // A refused filter does not stop the scan. The null in the call below stands for an empty a{sv}
  // dictionary.
  bool filtered = true;
  try {
    // An empty filter: no service, name or manufacturer filter.
    co_await call(connection_, adapter, kAdapter, "SetDiscoveryFilter", g_variant_new("(a{sv})", nullptr));
  } catch (const BleError&) {
    filtered = false;
  }
  if (!filtered) consoleLine("Bluetooth: the empty discovery filter was refused; scanning without it");
  co_await call(connection_, adapter, kAdapter, "StartDiscovery", nullptr);
  // This comes after StartDiscovery has succeeded, so a refused start leaves the previous list in
  // place. The emptied list goes out before the flag is raised, so that listeners do not see a
  // running scan with the last scan's devices.
  seenThisScan_.clear();
  publishResults();
  setScanning(true);
  // The timer must not rely on the central being alive, so it goes through the cell as well. The
  // stop is spawned because nobody is waiting for its result.
  std::weak_ptr<BluezCentral*> self = self_;
  scanTimer_ = Timer(timeout, [self] {
    if (auto s = self.lock(); s && *s) spawn((*s)->stopScan());
  });
}

Task<void> BluezCentral::stopScan() {
  scanTimer_.cancel();
  checkReachable();
  const std::string adapter = adapterPath();
  // The flag drops before the bus call, so listeners see the scan end even if StopDiscovery fails.
  // That failure still reaches the caller.
  setScanning(false);
  if (adapter.empty()) co_return;
  co_await call(connection_, adapter, kAdapter, "StopDiscovery", nullptr);
}

std::vector<BleDevice> BluezCentral::connectedDevices() {
  std::vector<BleDevice> devices;
  // An id stays recorded after its link drops and is merely filtered out by the mirror's Connected
  // flag, so the device shows again if BlueZ reconnects it. Only `disconnect()` removes the id.
  for (const std::string& id : connectedIds_)
    if (objects_->flag(devicePath(id), kDevice, "Connected")) devices.push_back({id});
  return devices;
}

BleDevice BluezCentral::deviceFromId(const std::string& id) {
  if (!isBluetoothAddress(id)) throw BleError("", "Not a Bluetooth address: " + id);
  // Upper case gives one spelling per device, which the exact comparisons in `connectedIds_` and
  // `knownNames_` depend on.
  return BleDevice{upper(id)};
}

std::string BluezCentral::platformName(const BleDevice& device) {
  std::string name = objects_->text(devicePath(device.id), kDevice, "Name");
  if (!name.empty()) return name;
  auto it = knownNames_.find(device.id);
  return it == knownNames_.end() ? "" : it->second;
}

Task<void> BluezCentral::connect(const BleDevice& device, Millis timeout) {
  // Copied because the parameter is a reference, and the caller's object may be gone once this
  // coroutine has suspended.
  const BleDevice target = device;
  co_await refresh();
  const std::string path = devicePath(target.id);
  if (!objects_->has(path, kDevice))
    throw BleError("org.freedesktop.DBus.Error.UnknownObject",
                   "The printer " + target.id +
                       " is not known to the Bluetooth service any more; scan for it and connect it again");
  // One time limit covers both phases, the Connect call and the wait for the services, so the
  // start is noted before either.
  const std::int64_t started = clock().nowMs();
  auto resolved = std::make_shared<Completer<void>>();
  // Registered before Connect is sent, so a ServicesResolved signal that comes ahead of the reply
  // is not lost.
  resolveWaiters_.emplace_back(path, resolved);
  // Removes the waiter on every way out, exceptions included. It compares the completer and not
  // the path, so two connects to the same device do not remove each other's entry.
  struct Unwait {
    BluezCentral* central;
    std::shared_ptr<Completer<void>> waiter;
    ~Unwait() {
      std::erase_if(central->resolveWaiters_, [&](const auto& w) { return w.second == waiter; });
    }
  } unwait{this, resolved};

  std::optional<BleError> failure;
  try {
    co_await call(connection_, path, kDevice, "Connect", nullptr, static_cast<int>(timeout.count()));
  } catch (const BleError& e) {
    // An existing link counts as success, but the services may still be unresolved, so the check
    // below applies to it too.
    if (e.name != "org.bluez.Error.AlreadyConnected") failure = e;
  }
  if (!failure && !objects_->flag(path, kDevice, "ServicesResolved")) {
    // With a limit of 10000 ms and a Connect that took 3500, 6500 remain. If Connect used up more
    // than the limit, the difference is negative and becomes 0.
    const Millis left{std::max<std::int64_t>(0, timeout.count() - (clock().nowMs() - started))};
    Timer limit(left, [resolved] { resolved->failWith(BleError("timeout", "Connection timed out")); });
    try {
      co_await resolved->task();
    } catch (const BleError& e) {
      failure = e;
    }
  }
  if (failure) {
    // BlueZ may go on trying: a connection that ran out of time is called off.
    if (failure->name == "timeout") spawn(call(connection_, path, kDevice, "Disconnect", nullptr));
    throw *failure;
  }
  // A repeated connect keeps the first position, so the list has no duplicates and stays in
  // connection order.
  if (std::find(connectedIds_.begin(), connectedIds_.end(), target.id) == connectedIds_.end())
    connectedIds_.push_back(target.id);
  const std::string name = objects_->text(path, kDevice, "Name");
  if (!name.empty()) knownNames_[target.id] = name;
}

Task<std::vector<BleService>> BluezCentral::discoverServices(const BleDevice& device) {
  const BleDevice target = device;
  co_await refresh();
  const std::string path = devicePath(target.id);
  // Each service is paired with its handle only for sorting, and the handles are dropped at the
  // end. Nothing suspends after the refresh, so the mirror cannot change under the nested loops. A
  // device with no services in the mirror gives an empty list, not an error.
  std::vector<std::pair<unsigned long, BleService>> services;
  for (const auto& [objectPath, interfaces] : objects_->byPath) {
    if (!interfaces.count(kService) || objects_->objectPath(objectPath, kService, "Device") != path) continue;
    BleService service{objectPath, {}};
    std::vector<std::pair<unsigned long, BleCharacteristic>> characteristics;
    for (const auto& [charPath, charInterfaces] : objects_->byPath) {
      if (!charInterfaces.count(kCharacteristic) ||
          objects_->objectPath(charPath, kCharacteristic, "Service") != objectPath)
        continue;
      BleCharacteristic c{charPath, false, false};
      if (GVariant* flags = objects_->property(charPath, kCharacteristic, "Flags");
          flags && g_variant_is_of_type(flags, G_VARIANT_TYPE_STRING_ARRAY)) {
        GVariantIter it;
        const gchar* flag;
        g_variant_iter_init(&it, flags);
        while (g_variant_iter_next(&it, "&s", &flag)) {
          if (std::string(flag) == "write") c.write = true;
          if (std::string(flag) == "write-without-response") c.writeWithoutResponse = true;
        }
      }
      characteristics.emplace_back(
          handleOf(charPath, objects_->property(charPath, kCharacteristic, "Handle")), c);
    }
    // Path order is text order, so the device's order is restored by number. A stable sort keeps
    // path order where handles are equal.
    std::stable_sort(characteristics.begin(), characteristics.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [handle, c] : characteristics) service.characteristics.push_back(std::move(c));
    services.emplace_back(handleOf(objectPath, objects_->property(objectPath, kService, "Handle")),
                          std::move(service));
  }
  std::stable_sort(services.begin(), services.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BleService> ordered;
  for (auto& [handle, s] : services) ordered.push_back(std::move(s));
  co_return ordered;
}

Task<void> BluezCentral::write(const BleDevice&, const BleCharacteristic& characteristic,
                               std::vector<std::uint8_t> bytes, bool withoutResponse) {
  checkReachable();
  // Copied because `characteristic` is a reference and the path is needed again after each
  // `co_await`. `bytes` is taken by value for the same reason.
  const std::string path = characteristic.handle;
  // A write without response must fit one packet: MTU − 3 bytes where BlueZ tells the MTU.
  std::size_t piece = std::max<std::size_t>(1, bytes.size());
  if (withoutResponse) {
    GVariant* mtu = objects_->property(path, kCharacteristic, "MTU");
    // An MTU of 23 gives pieces of 20, so 50 bytes go out as 20, 20 and 10. With an MTU that is
    // unknown or no larger than 3, everything goes in one call.
    if (mtu && g_variant_is_of_type(mtu, G_VARIANT_TYPE_UINT16) && g_variant_get_uint16(mtu) > 3)
      piece = g_variant_get_uint16(mtu) - 3u;
  }
  // Each piece is awaited before the next, which keeps their order. A failure throws at once, with
  // the earlier pieces already sent. Empty input sends nothing, and `piece` is at least 1, so the
  // loop always advances.
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
    const std::size_t n = std::min(piece, bytes.size() - offset);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "type",
                          g_variant_new_string(withoutResponse ? "command" : "request"));
    // The array copies its bytes and is floating. The tuple built next consumes it together with
    // the builder, so neither needs freeing here.
    GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data() + offset, n, 1);
    GVariant* parameters = g_variant_new("(@aya{sv})", value, &options);
    co_await call(connection_, path, kCharacteristic, "WriteValue", parameters, kWriteTimeoutMs);
  }
}

Task<void> BluezCentral::disconnect(const BleDevice& device) {
  const BleDevice target = device;
  checkReachable();
  // Forgotten before the call, so the device leaves `connectedDevices()` even when BlueZ answers
  // Disconnect with an error.
  std::erase(connectedIds_, target.id);
  co_await call(connection_, devicePath(target.id), kDevice, "Disconnect", nullptr);
}

std::shared_ptr<BleCentral> systemBleCentral() {
  // Made on the first call and shared by later ones. The holder is allocated and never deleted, so
  // the central's destructor does not run at process exit.
  static auto* central = [] {
    GError* error = nullptr;
    // This blocks the first caller until the bus answers. On failure `bus` is null, and the reason
    // is copied before the error is freed, so that later operations can report it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    std::string why = error ? error->message : "";
    if (error) g_error_free(error);
    auto* made = new std::shared_ptr<BleCentral>(std::make_shared<BluezCentral>(bus, why));
    // The central took its own reference in its constructor, so the one obtained here is given
    // back.
    if (bus) g_object_unref(bus);
    return made;
  }();
  return *central;
}

}  // namespace till
