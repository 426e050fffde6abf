/*
 * Applies minimum size and full-screen requests to the window that holds the view. The window is
 * looked up on each call, and a request made while there is none is dropped, not remembered.
 */
#include "plugins/window_size_plugin.h"

#include "plugins/plugin_support.h"

namespace {

class WindowSizePlugin final : public till::WindowPlugin {
 public:
  explicit WindowSizePlugin(GtkWidget* view) : view_(view) {}

  void setMinimumSize(int width, int height) override {
    GtkWindow* window = till_plugins::window_of(view_);
    if (window == nullptr) return;
    GdkGeometry geometry{};
    geometry.min_width = width;
    geometry.min_height = height;
    // The mask makes GTK read just the two minimum fields; the zeroed rest of the geometry sets no
    // limits.
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  void setFullScreen(bool fullScreen) override {
    GtkWindow* window = till_plugins::window_of(view_);
    if (window == nullptr) return;
    if (fullScreen) {
      gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
  }

 private:
  GtkWidget* view_;  // the registry that holds this plug-in belongs to the view
};

}  // namespace

void window_size_plugin_register_with_registrar(till::PluginRegistrar* registrar) {
  registrar->registerPlugin(std::make_shared<WindowSizePlugin>(registrar->view()));
}
