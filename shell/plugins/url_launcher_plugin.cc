#include "plugins/url_launcher_plugin.h"

#include "plugins/plugin_support.h"

namespace {

class UrlLauncherPlugin final : public till::UrlOpenerPlugin {
 public:
  explicit UrlLauncherPlugin(GtkWidget*) {}

  void openUrl(const std::string& url, Done done) override {
    till::UrlOpenOutcome outcome;
    GError* error = nullptr;
    // No parent window: with one, GTK launches on a later turn and only logs a failure,
    // so the caller would hear "opened" for an address nothing can open.
    if (gtk_show_uri_on_window(nullptr, url.c_str(), GDK_CURRENT_TIME, &error)) {
      outcome.opened = true;
    } else {
      outcome.message = error ? error->message : "The address could not be opened";
      g_clear_error(&error);
    }
    till_plugins::guarded("URL opener", [&] { done(std::move(outcome)); });
  }
};

}  // namespace

void url_launcher_plugin_register_with_registrar(till::PluginRegistrar* registrar) {
  registrar->registerPlugin(std::make_shared<UrlLauncherPlugin>(registrar->view()));
}
