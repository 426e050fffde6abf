#pragma once
// The URL-opening plug-in: hands an address to the desktop's handler for it.

#include "platform/plugins/plugin_registry.h"

void url_launcher_plugin_register_with_registrar(till::PluginRegistrar* registrar);
