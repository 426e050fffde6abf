/*
 * Runs a private message bus and a mock BlueZ as two child processes, and drives the mock over
 * D-Bus. The constructor's order matters: the bus prints the address that both the mock and this
 * connection need, and the adapter can be added only once the mock owns its name. After that, the
 * set-up and query methods go through callOn, which turns a failed call into a test failure. The
 * destructor lets go of the connection and then ends both processes.
 */
#include "support/fake_bluez.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "support/test_env.h"

namespace till::test {

FakeBluez::FakeBluez() {
  // The address goes to standard output, which the pipe below catches. Without forking, the
  // spawned pid stays that of the daemon, so the destructor signals the right process.
  const char* daemon[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
  int out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(daemon), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &busPid_, nullptr, &out, nullptr, &error)) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("no private bus: " + why);
  }
  std::string address;
  // Reads byte by byte up to the line end, since the daemon keeps the pipe open and a read to the
  // end would not return. A daemon that quits early leaves the address empty.
  char c;
  while (read(out, &c, 1) == 1 && c != '\n') address += c;
  close(out);
  if (address.empty()) throw std::runtime_error("the private bus gave no address");

  const std::string script = TILL_FAKE_BLUEZ_SCRIPT;
  const char* mockArgs[] = {"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", script.c_str(), nullptr};
  // Only the child's copy of the environment gets the private address; the test process keeps its
  // own.
  gchar** envp = g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
  const bool spawned = g_spawn_async(nullptr, const_cast<char**>(mockArgs), envp, G_SPAWN_DEFAULT, nullptr,
                                     nullptr, &mockPid_, &error);
  g_strfreev(envp);
  if (!spawned) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("the fake BlueZ did not start: " + why);
  }
  // The message bus flag makes GDBus register with the bus, which gives the connection the unique
  // name that replies are sent to.
  bus_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus_) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("no connection to the private bus: " + why);
  }
  // Spawning returns before the script has reached the bus, so a call made right away could find
  // nobody at the name.
  if (!runUntil([&] { return hasOwner(); }, std::chrono::seconds(20)))
    throw std::runtime_error("the fake BlueZ did not take its name");
  mock("AddLeAdapter", g_variant_new("(s)", "hci0"));
}

FakeBluez::~FakeBluez() {
  if (bus_) g_object_unref(bus_);
  if (mockPid_ > 0) kill(mockPid_, SIGTERM), g_spawn_close_pid(mockPid_);
  if (busPid_ > 0) kill(busPid_, SIGTERM), g_spawn_close_pid(busPid_);
}

bool FakeBluez::hasOwner() {
  GVariant* r = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.bluez"), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  // No reply counts as not owned yet, so the constructor's wait simply asks again.
  if (!r) return false;
  gboolean owned = false;
  g_variant_get(r, "(b)", &owned);
  g_variant_unref(r);
  return owned;
}

// Returns a reply the caller must unref, or null after a failure. The failure is recorded without
// stopping the test, so callers check for null. Floating params are taken over by the call.
GVariant* FakeBluez::callOn(const char* path, const char* interface, const char* method, GVariant* params) {
  GError* error = nullptr;
  GVariant* r = g_dbus_connection_call_sync(bus_, "org.bluez", path, interface, method, params, nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  EXPECT_TRUE(r) << method << ": " << (error ? error->message : "");
  if (error) g_error_free(error);
  return r;
}

void FakeBluez::mock(const char* method, GVariant* params) {
  if (GVariant* r = callOn("/", "org.bluez.Mock", method, params)) g_variant_unref(r);
}

void FakeBluez::addPrinter(const char* address, const char* name, int rssi, std::vector<const char*> flags) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const char* f : flags) g_variant_builder_add(&b, "s", f);
  // Passing the builder ends it and takes its contents, so it needs no clearing. The cast matches
  // the 16-bit "n" in the format.
  mock("AddPrinter", g_variant_new("(sssnas)", "hci0", address, name, static_cast<gint16>(rssi), &b));
}

void FakeBluez::knob(const char* path, const char* key, const char* value) {
  mock("SetKnob", g_variant_new("(sss)", path, key, value));
}

int FakeBluez::callsOf(const char* path, const char* method) {
  GVariant* r = callOn(path, "org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", method));
  // A failed call gives -1, which keeps it apart from a method called 0 times.
  if (!r) return -1;
  GVariant* calls = g_variant_get_child_value(r, 0);
  int n = static_cast<int>(g_variant_n_children(calls));
  g_variant_unref(calls);
  g_variant_unref(r);
  return n;
}

std::vector<FakeBluez::Written> FakeBluez::writes() {
  std::vector<Written> out;
  GVariant* r = callOn("/", "org.bluez.Mock", "GetWrites", nullptr);
  if (!r) return out;
  GVariantIter* it;
  g_variant_get(r, "(a(dsays))", &it);
  gdouble t;
  const gchar* path;
  GVariant* bytes;
  const gchar* type;
  // The & strings are borrowed from the reply and must not be freed, while @ay hands out a
  // reference that each round releases.
  while (g_variant_iter_next(it, "(d&s@ay&s)", &t, &path, &bytes, &type)) {
    gsize n = 0;
    // An element size of 1 makes n a count of bytes.
    auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    // The time comes first in the reply but last in the record.
    out.push_back({path, std::vector<std::uint8_t>(data, data + n), type, t});
    g_variant_unref(bytes);
  }
  g_variant_iter_free(it);
  g_variant_unref(r);
  return out;
}

}  // namespace till::test
