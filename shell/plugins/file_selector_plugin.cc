/*
 * Shows GTK's native choosers without blocking and reports the chosen path through a callback.
 * openFile and saveFile build a dialog, then show() attaches the callback to it and returns at
 * once. The answer arrives later in on_response, which calls back and releases both the callback
 * and the dialog.
 */
#include "plugins/file_selector_plugin.h"

#include "plugins/plugin_support.h"

namespace {

// Heap-allocated so that the callback outlives the call that opened the dialog; on_response
// deletes it.
struct PendingChoice {
  till::FileChooserPlugin::Done done;
};

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  std::optional<std::string> path;
  // Any other response, such as cancelling, leaves the path empty, and so does an accepted choice
  // that has no local file name.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  // The guard swallows an exception from the callback, so the two releases below still happen.
  till_plugins::guarded("File chooser", [&] { pending->done(std::move(path)); });
  delete pending;
  g_object_unref(dialog);
}

// The rules within one filter are alternatives: with pattern "*.pdf" and MIME type "image/png", a
// file matching either one is listed.
void add_filters(GtkFileChooserNative* dialog, const std::vector<till::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    for (const auto& m : f.mimeTypes) gtk_file_filter_add_mime_type(filter, m.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
  }
}

void show(GtkFileChooserNative* dialog, till::FileChooserPlugin::Done done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Ownership of the callback passes to the signal handler here, so the handler must be connected
  // before the dialog is shown.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingChoice{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class FileSelectorPlugin final : public till::FileChooserPlugin {
 public:
  explicit FileSelectorPlugin(GtkWidget* view) : view_(view) {}

  void openFile(const till::OpenFileOptions& options, Done done) override {
    // The underscore marks the keyboard mnemonic, here O. A caller's own label is used as it
    // stands.
    const char* accept = options.acceptLabel.empty() ? "_Open" : options.acceptLabel.c_str();
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.c_str(), till_plugins::window_of(view_),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, accept, "_Cancel");
    add_filters(dialog, options.filters);
    show(dialog, std::move(done));
  }

  void saveFile(const till::SaveFileOptions& options, Done done) override {
    const char* accept = options.acceptLabel.empty() ? "_Save" : options.acceptLabel.c_str();
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.c_str(), till_plugins::window_of(view_),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, accept, "_Cancel");
    // The chooser itself asks before it accepts the name of an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!options.currentFolder.empty()) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.currentFolder.c_str());
    }
    if (!options.suggestedName.empty()) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.suggestedName.c_str());
    }
    add_filters(dialog, options.filters);
    show(dialog, std::move(done));
  }

 private:
  // Not a counted reference. The window is looked up from it on each call, so the plug-in can be
  // registered before the view has a window.
  GtkWidget* view_;
};

}  // namespace

void file_selector_plugin_register_with_registrar(till::PluginRegistrar* registrar) {
  registrar->registerPlugin(std::make_shared<FileSelectorPlugin>(registrar->view()));
}
