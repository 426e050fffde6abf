#pragma once
// The desktop program's application object: a non-unique GtkApplication that opens the one
// window and starts the application library inside it.

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

MyApplication* my_application_new();

// Whether the window gets a header bar instead of a plain title: off X11, or under the
// window manager named "GNOME Shell".
bool my_application_use_header_bar(bool is_x11, const char* window_manager_name);
