/*
 * A GTK container that loads the application library in an idle turn after its creation and calls
 * the library's entry point with a host object describing the view. Plugins travel through a
 * registrar bound to one name into the view's registry, where they are looked up by that name. The
 * engine state starts as pending and changes once, to running or failed. The view draws nothing of
 * its own: its child gets the whole area and the keyboard focus moves.
 */
#include "engine/till_view.h"

#include <dlfcn.h>

#include <map>
#include <string>

#include "platform/plugins/engine_host.h"

namespace {

class ViewRegistry;

// Binds one plugin name to the registry. It holds only a reference, so it must not be used after
// the view has deleted the registry.
class ViewRegistrar final : public till::PluginRegistrar {
 public:
  ViewRegistrar(ViewRegistry& registry, std::string name, GtkWidget* view)
      : registry_(registry), name_(std::move(name)), view_(view) {}
  std::string_view pluginName() const override { return name_; }
  GtkWidget* view() const override { return view_; }
  void registerPlugin(std::shared_ptr<till::Plugin> plugin) override;

 private:
  ViewRegistry& registry_;
  std::string name_;
  GtkWidget* view_;
};

class ViewRegistry final : public till::PluginRegistry {
 public:
  explicit ViewRegistry(GtkWidget* view) : view_(view) {}
  std::unique_ptr<till::PluginRegistrar> registrarForPlugin(std::string_view name) override {
    // Nothing is stored yet: a name can be found only once its registrar's registerPlugin has run.
    return std::make_unique<ViewRegistrar>(*this, std::string(name), view_);
  }
  std::shared_ptr<till::Plugin> plugin(std::string_view name) const override {
    auto it = plugins_.find(std::string(name));
    return it == plugins_.end() ? nullptr : it->second;
  }
  void put(const std::string& name, std::shared_ptr<till::Plugin> plugin) {
    // A second plugin under the same name replaces the first, and the registry gives up its share
    // of the old one.
    plugins_[name] = std::move(plugin);
  }

 private:
  GtkWidget* view_;
  std::map<std::string, std::shared_ptr<till::Plugin>> plugins_;
};

void ViewRegistrar::registerPlugin(std::shared_ptr<till::Plugin> plugin) {
  registry_.put(name_, std::move(plugin));
}

}  // namespace

struct _TillView {
  GtkBin parent_instance;
  TillProject* project;
  ViewRegistry* registry;
  till::EngineHost* host;
  // Id of the pending idle start, or 0 when none is pending.
  guint start_source;
  TillViewEngineState state;
};

G_DEFINE_TYPE(TillView, till_view, GTK_TYPE_BIN)

static void till_view_dispose(GObject* object) {
  TillView* self = TILL_VIEW(object);
  // The idle callback holds a bare pointer to the view, so it must be cancelled before the view
  // goes. GObject may dispose more than once; the zeroed id and the cleared project make a repeat
  // harmless.
  if (self->start_source != 0) {
    g_source_remove(self->start_source);
    self->start_source = 0;
  }
  g_clear_object(&self->project);
  G_OBJECT_CLASS(till_view_parent_class)->dispose(object);
}

static void till_view_finalize(GObject* object) {
  TillView* self = TILL_VIEW(object);
  delete self->registry;
  // Still null if the engine never started, which delete accepts.
  delete self->host;
  G_OBJECT_CLASS(till_view_parent_class)->finalize(object);
}

static void till_view_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  // The view has no window of its own, so the child shares its coordinates and takes the same
  // rectangle, x and y included.
  if (child != nullptr && gtk_widget_get_visible(child)) gtk_widget_size_allocate(child, allocation);
}

// The view takes the focus at start so keys reach the window, but Tab and Shift+Tab go
// through its content: a focusable container would otherwise keep the focus for itself,
// where nothing shows it and typed text lands nowhere.
static gboolean till_view_focus(GtkWidget* widget, GtkDirectionType direction) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child != nullptr && gtk_widget_child_focus(child, direction);
}

static void till_view_class_init(TillViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = till_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = till_view_finalize;
  GTK_WIDGET_CLASS(klass)->size_allocate = till_view_size_allocate;
  GTK_WIDGET_CLASS(klass)->focus = till_view_focus;
}

static void till_view_init(TillView* self) {
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  self->registry = new ViewRegistry(GTK_WIDGET(self));
  self->state = TILL_VIEW_ENGINE_PENDING;
}

// Loads the library and runs its entry point. The library stays loaded until the process
// ends: its widgets and callbacks live on in the main loop.
static gboolean till_view_start_engine(gpointer data) {
  TillView* self = TILL_VIEW(data);
  // Every return below removes the source, so its id is forgotten first; dispose would otherwise
  // try to remove a source that no longer exists.
  self->start_source = 0;
  const char* path = till_project_get_library_path(self->project);
  // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first call.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    g_critical("Failed to load the application library %s: %s", path, dlerror());
    self->state = TILL_VIEW_ENGINE_FAILED;
    return G_SOURCE_REMOVE;
  }
  auto entry = reinterpret_cast<till::EntryPoint>(dlsym(library, till::kEntrySymbol));
  if (entry == nullptr) {
    g_critical("The application library %s has no entry point %s", path, till::kEntrySymbol);
    self->state = TILL_VIEW_ENGINE_FAILED;
    return G_SOURCE_REMOVE;
  }
  self->host = new till::EngineHost();
  self->host->view = GTK_WIDGET(self);
  self->host->registry = self->registry;
  self->host->assetsPath = till_project_get_assets_path(self->project);
  for (char** arg = till_project_get_entrypoint_arguments(self->project); *arg != nullptr; ++arg) {
    self->host->arguments.emplace_back(*arg);
  }
  // Set before the call, so code run by the entry point already sees the engine as running.
  self->state = TILL_VIEW_ENGINE_RUNNING;
  entry(self->host);
  return G_SOURCE_REMOVE;
}

TillView* till_view_new(TillProject* project) {
  auto* self = TILL_VIEW(g_object_new(till_view_get_type(), nullptr));
  self->project = TILL_PROJECT(g_object_ref(project));
  // Waits for the main loop, so the caller can still place the view or change the project's
  // arguments first.
  self->start_source = g_idle_add(till_view_start_engine, self);
  return self;
}

TillViewEngineState till_view_get_engine_state(TillView* self) { return self->state; }

till::PluginRegistry* till_view_get_plugin_registry(TillView* self) { return self->registry; }
