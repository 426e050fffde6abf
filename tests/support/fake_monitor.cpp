/*
 * Implements GNetworkMonitor on one boolean, so that connectivity changes happen when a test asks
 * for them. The GObject type computes its three properties from that boolean at each read, and the
 * wrapper class creates one instance, owns its reference, and writes the boolean straight into the
 * instance. Announcing a change is a separate step: the wrapper emits the signal itself.
 */
#include "support/fake_monitor.h"

namespace {

struct TillFakeMonitor {
  GObject parent;
  gboolean available;
};
struct TillFakeMonitorClass {
  GObjectClass parent_class;
};

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_AVAILABLE, PROP_METERED, PROP_CONNECTIVITY };

void monitorIfaceInit(GNetworkMonitorInterface*) {}
void initableIfaceInit(GInitableIface* iface) {
  iface->init = [](GInitable*, GCancellable*, GError**) -> gboolean { return TRUE; };
}

// GInitable is added first because GNetworkMonitor requires it of its implementers, and GType
// checks that when the interface is added.
G_DEFINE_TYPE_WITH_CODE(TillFakeMonitor, till_fake_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, initableIfaceInit)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, monitorIfaceInit))

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto* self = reinterpret_cast<TillFakeMonitor*>(object);
  switch (id) {
    case PROP_AVAILABLE:
      g_value_set_boolean(value, self->available);
      break;
    case PROP_METERED:
      g_value_set_boolean(value, FALSE);
      break;
    case PROP_CONNECTIVITY:
      g_value_set_enum(value, self->available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

void till_fake_monitor_class_init(TillFakeMonitorClass* klass) {
  auto* object = G_OBJECT_CLASS(klass);
  object->get_property = getProperty;
  // The interface declares these properties and its implementer must supply them; overriding ties
  // each name to the id that getProperty() switches on.
  g_object_class_override_property(object, PROP_AVAILABLE, "network-available");
  g_object_class_override_property(object, PROP_METERED, "network-metered");
  g_object_class_override_property(object, PROP_CONNECTIVITY, "connectivity");
}

void till_fake_monitor_init(TillFakeMonitor* self) { self->available = TRUE; }

}  // namespace

namespace till::test {

FakeMonitor::FakeMonitor(bool available) {
  auto* m = static_cast<TillFakeMonitor*>(g_object_new(till_fake_monitor_get_type(), nullptr));
  m->available = available;
  monitor_ = G_NETWORK_MONITOR(m);
}

FakeMonitor::~FakeMonitor() { g_object_unref(monitor_); }

void FakeMonitor::setAvailable(bool available) {
  // Stored before the signal goes out, so a handler that reads the property sees the new value.
  reinterpret_cast<TillFakeMonitor*>(monitor_)->available = available;
  g_signal_emit_by_name(monitor_, "network-changed", available);
}

void FakeMonitor::routeChanged() {
  g_signal_emit_by_name(monitor_, "network-changed", reinterpret_cast<TillFakeMonitor*>(monitor_)->available);
}

}  // namespace till::test
