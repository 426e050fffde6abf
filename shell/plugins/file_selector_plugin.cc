#include "plugins/file_selector_plugin.h"

#include "plugins/plugin_support.h"

namespace {

struct PendingChoice {
  till::FileChooserPlugin::Done done;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  till_plugins::guarded("File chooser", [&] { pending->done(std::move(path)); });
  delete pending;
  g_object_unref(dialog);
}

class FileSelectorPlugin final : public till::FileChooserPlugin {
 public:
  explicit FileSelectorPlugin(GtkWidget* view) : view_(view) {}

  void openFile(const till::OpenFileOptions& options, Done done) override {
    const char* accept = options.acceptLabel.empty() ? "_Open" : options.acceptLabel.c_str();
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.c_str(), till_plugins::window_of(view_),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, accept, "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    for (const auto& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
      for (const auto& m : f.mimeTypes) gtk_file_filter_add_mime_type(filter, m.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingChoice{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

 private:
  GtkWidget* view_;
};

}  // namespace

void file_selector_plugin_register_with_registrar(till::PluginRegistrar* registrar) {
  registrar->registerPlugin(std::make_shared<FileSelectorPlugin>(registrar->view()));
}
