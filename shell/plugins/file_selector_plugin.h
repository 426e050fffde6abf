#pragma once
// The file-chooser plug-in: the desktop's native "open file" and "save as" choosers.

#include "platform/plugins/plugin_registry.h"

void file_selector_plugin_register_with_registrar(till::PluginRegistrar* registrar);
