/*
 * Obtains one registrar per plug-in name from the registry and passes it to that plug-in's
 * registration function, which creates the plug-in and hands it over.
 */
#include "plugin_registrant.h"

#include "plugins/file_selector_plugin.h"
#include "plugins/printing_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/window_size_plugin.h"

void vt_register_plugins(till::PluginRegistry* registry) {
  // The registration functions borrow the raw pointer and use it only during the call, so the
  // registrar may go afterwards.
  auto window_size = registry->registrarForPlugin(till::kWindowPluginName);
  window_size_plugin_register_with_registrar(window_size.get());
  auto file_selector = registry->registrarForPlugin(till::kFileChooserPluginName);
  file_selector_plugin_register_with_registrar(file_selector.get());
  auto printing = registry->registrarForPlugin(till::kPrintingPluginName);
  printing_plugin_register_with_registrar(printing.get());
  auto url_launcher = registry->registrarForPlugin(till::kUrlOpenerPluginName);
  url_launcher_plugin_register_with_registrar(url_launcher.get());
  // The four registrars are released here, after the last registration.
}
