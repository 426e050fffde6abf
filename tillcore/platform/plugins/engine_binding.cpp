/*
 * Keeps one process-wide record of what the host handed over and reaches the plug-ins through its
 * registry. A task call looks its plug-in up by name, hands it a callback that completes a
 * Completer, and suspends until that answer arrives. bindEngineHost has to run first: until then
 * look-ups give null and the task calls fail.
 */
#include "platform/plugins/engine_binding.h"

#include <stdexcept>

namespace till {
namespace {

struct Binding {
  std::vector<std::string> arguments;
  std::string assetsPath;
  GtkWidget* view = nullptr;
  PluginRegistry* registry = nullptr;
};

// Never destroyed: nothing of it may run after the loop has ended at exit.
Binding& binding() {
  static auto* b = new Binding();
  return *b;
}

// Null stands for no registry bound yet, no plug-in under that name, or one of another type, which
// the dynamic_cast rejects.
template <class T>
T* findPlugin(std::string_view name) {
  auto* registry = binding().registry;
  if (!registry) return nullptr;
  // The registry keeps the plug-in alive for the whole run.
  return dynamic_cast<T*>(registry->plugin(name).get());
}

template <class T>
T& requirePlugin(std::string_view name) {
  if (auto* p = findPlugin<T>(name)) return *p;
  throw std::runtime_error("The plug-in " + std::string(name) + " is not registered");
}

}  // namespace

void bindEngineHost(const EngineHost& host) {
  auto& b = binding();
  b.arguments = host.arguments;
  b.assetsPath = host.assetsPath;
  b.view = host.view;
  b.registry = host.registry;
}

// The reference points into the shared record, so a later bindEngineHost changes what its holder
// sees.
const std::vector<std::string>& entrypointArguments() { return binding().arguments; }
const std::string& assetsPath() { return binding().assetsPath; }
GtkWidget* engineView() { return binding().view; }

WindowPlugin* windowPlugin() { return findPlugin<WindowPlugin>(kWindowPluginName); }
FileChooserPlugin* fileChooserPlugin() { return findPlugin<FileChooserPlugin>(kFileChooserPluginName); }
PrintingPlugin* printingPlugin() { return findPlugin<PrintingPlugin>(kPrintingPluginName); }

// The chooser's answer to one question (ask calls openFile or saveFile).
template <class Ask>
Task<std::optional<std::string>> askChooser(Ask ask) {
  auto& plugin = requirePlugin<FileChooserPlugin>(kFileChooserPluginName);
  Completer<std::optional<std::string>> done;
  ask(plugin, [done](std::optional<std::string> path) mutable { done.complete(std::move(path)); });
  co_return co_await done.task();
}

Task<std::optional<std::string>> chooseFile(OpenFileOptions options) {
  // This function returns while the chooser may still be open, ending its own parameter. The
  // lambda therefore owns the options and is kept in askChooser's coroutine frame, where the
  // reference given to the plug-in stays valid during the wait.
  return askChooser([options = std::move(options)](FileChooserPlugin& plugin, FileChooserPlugin::Done done) {
    plugin.openFile(options, std::move(done));
  });
}

Task<std::optional<std::string>> chooseSaveFile(SaveFileOptions options) {
  return askChooser([options = std::move(options)](FileChooserPlugin& plugin, FileChooserPlugin::Done done) {
    plugin.saveFile(options, std::move(done));
  });
}

// Taken by value so that jobName and outputFolder, passed on by reference, live in the coroutine
// frame until the outcome arrives.
Task<PrintOutcome> printPdf(std::string pdfBytes, std::string jobName, std::string outputFolder) {
  auto& plugin = requirePlugin<PrintingPlugin>(kPrintingPluginName);
  Completer<PrintOutcome> done;
  plugin.printPdf(std::move(pdfBytes), jobName, outputFolder,
                  [done](PrintOutcome outcome) mutable { done.complete(std::move(outcome)); });
  co_return co_await done.task();
}

// A missing plug-in fails the task, while an address that could not be opened completes it
// normally with opened false and a message.
Task<UrlOpenOutcome> openUrl(std::string url) {
  auto& plugin = requirePlugin<UrlOpenerPlugin>(kUrlOpenerPluginName);
  Completer<UrlOpenOutcome> done;
  plugin.openUrl(url, [done](UrlOpenOutcome outcome) mutable { done.complete(std::move(outcome)); });
  co_return co_await done.task();
}

}  // namespace till
