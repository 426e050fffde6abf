/*
 * Opens the application window and hands the command line to the engine. g_application_run reaches
 * the local_command_line override first; it stores the arguments, registers the application and
 * activates it. Activation reads the stored arguments while it builds the window, the project and
 * the view, then registers the plug-ins before control returns to the main loop. The arguments
 * therefore have to be stored before activation.
 */
#include "my_application.h"

#include "engine/till_project.h"
#include "engine/till_view.h"
#include "plugin_registrant.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {
constexpr char kWindowTitle[] = "Corvane POS App";
constexpr char kIconPath[] = "data/vantle_assets/assets/images/ic_launcher.png";
}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  // Owned, null-terminated, without the program name; null until the command line has been read.
  char** entrypoint_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

bool my_application_use_header_bar(bool is_x11, const char* window_manager_name) {
  // g_strcmp0 accepts null, so under X11 a window manager that reports no name gets the plain
  // title.
  return !is_x11 || g_strcmp0(window_manager_name, "GNOME Shell") == 0;
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  // Relative to the working directory; a start from elsewhere simply has no icon.
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(kIconPath, nullptr);
  if (icon != nullptr) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }

  bool is_x11 = false;
  const char* wm_name = nullptr;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    is_x11 = true;
    wm_name = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  if (my_application_use_header_bar(is_x11, wm_name)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, kWindowTitle);
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    // Set before the window is shown, because GTK may not apply a custom title bar to a window
    // that is already visible.
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
  }

  gtk_window_set_default_size(window, 700, 700);
  gtk_widget_show(GTK_WIDGET(window));

  TillProject* project = till_project_new();
  till_project_set_entrypoint_arguments(project, self->entrypoint_arguments);

  TillView* view = till_view_new(project);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // Still inside the same activation, so the view's idle callback cannot run before the plug-ins
  // are registered.
  vt_register_plugins(till_view_get_plugin_registry(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));
  g_object_unref(project);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The program name is not an argument of the application library.
  g_strfreev(self->entrypoint_arguments);
  // {"till", "--demo"} is stored as {"--demo"}. It is a deep copy because the original vector is
  // not ours to keep.
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    // TRUE means the command line is fully handled: no window opens, and the exit status 1 becomes
    // the result of the run.
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  // The main loop runs after this return, kept alive by the open window, which holds the
  // application.
  return TRUE;
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // GObject may dispose an object more than once; the pointer is nulled so that a second pass
  // frees nothing.
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) { self->entrypoint_arguments = nullptr; }

// Non-unique, so a second launch opens its own window instead of activating the first instance.
// The caller owns the returned reference.
MyApplication* my_application_new() {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", "com.zqpos.linux.tillfront",
                                     "flags", G_APPLICATION_NON_UNIQUE, nullptr));
}
