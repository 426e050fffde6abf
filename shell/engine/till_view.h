#pragma once
// The engine's view: the widget the application library draws into. Created from a project,
// it loads the application library and, from an idle callback (so the shell has registered
// the plug-ins by then), runs the library's entry point with the project's arguments. The
// view is also the plug-in registry the shell registers the native plug-ins with.

#include <gtk/gtk.h>

#include "engine/till_project.h"
#include "platform/plugins/plugin_registry.h"

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(TillView, till_view, TILL, VIEW, GtkBin)

typedef enum {
  TILL_VIEW_ENGINE_PENDING,  // the entry point has not run yet
  TILL_VIEW_ENGINE_RUNNING,  // the entry point was called
  TILL_VIEW_ENGINE_FAILED,   // the library or its entry point could not be loaded
} TillViewEngineState;

// Keeps its own reference to the project.
TillView* till_view_new(TillProject* project);

TillViewEngineState till_view_get_engine_state(TillView* self);

G_END_DECLS

// The view as the registry of native plug-ins; owned by the view.
till::PluginRegistry* till_view_get_plugin_registry(TillView* self);
