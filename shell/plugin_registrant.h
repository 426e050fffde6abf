#pragma once
// Registers the native plug-ins with the view's registry, in the order the library expects.

#include "platform/plugins/plugin_registry.h"

void vt_register_plugins(till::PluginRegistry* registry);
