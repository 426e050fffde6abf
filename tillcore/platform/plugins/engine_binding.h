#pragma once
// The library's record of what the shell handed to its entry point, and typed access to the
// native plug-ins. Set once by the entry point; read on the main loop only.

#include <optional>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/plugins/engine_host.h"

namespace till {

// Copies the host's arguments and paths and keeps its view and registry. A second call
// replaces the first (tests bind their own hosts).
void bindEngineHost(const EngineHost& host);

const std::vector<std::string>& entrypointArguments();
// The assets folder the view names ("" before the entry point ran).
const std::string& assetsPath();
GtkWidget* engineView();

// The registered plug-in of that kind, or null when the shell registered none.
WindowPlugin* windowPlugin();
FileChooserPlugin* fileChooserPlugin();
PrintingPlugin* printingPlugin();

// The plug-in calls as tasks. Each fails with std::runtime_error when the plug-in is missing.
Task<std::optional<std::string>> chooseFile(OpenFileOptions options);
Task<std::optional<std::string>> chooseSaveFile(SaveFileOptions options);
Task<PrintOutcome> printPdf(std::string pdfBytes, std::string jobName, std::string outputFolder);
Task<UrlOpenOutcome> openUrl(std::string url);

}  // namespace till
