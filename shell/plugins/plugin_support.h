#pragma once
// What the plug-in libraries share: the window that holds the view, and a guard that keeps
// C++ exceptions out of GTK's callbacks.

#include <gtk/gtk.h>

#include <exception>

namespace till_plugins {

// The toplevel window of the view, or null while the view is not in a window.
inline GtkWindow* window_of(GtkWidget* view) {
  if (view == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view);
  return (top != nullptr && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) ? GTK_WINDOW(top) : nullptr;
}

template <class F>
void guarded(const char* where, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    g_warning("%s: %s", where, e.what());
  } catch (...) {
    g_warning("%s: unknown failure", where);
  }
}

}  // namespace till_plugins
