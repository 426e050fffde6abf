#pragma once
// The window plug-in: minimum size and full-screen mode of the application window.

#include "platform/plugins/plugin_registry.h"

void window_size_plugin_register_with_registrar(till::PluginRegistrar* registrar);
