#pragma once
// The native plug-ins the desktop shell links and registers before the library starts, and
// the registry through which the library finds them. The shell, the plug-in libraries and
// the library are built together by one compiler, so these plain C++ interfaces are the
// boundary between them. No GTK header here: the view is passed as an opaque GtkWidget.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// The library keeps its symbols to itself; these interfaces are shared with the shell and the
// plug-in libraries, which make the objects that the library casts to them, so their type
// information is exported and one across them.
#define TILL_PLUGIN_API __attribute__((visibility("default")))

namespace till {

// The names under which the shell registers the four plug-ins.
inline constexpr std::string_view kWindowPluginName = "WindowSizePlugin";
inline constexpr std::string_view kFileChooserPluginName = "FileSelectorPlugin";
inline constexpr std::string_view kPrintingPluginName = "PrintingPlugin";
inline constexpr std::string_view kUrlOpenerPluginName = "UrlLauncherPlugin";

class TILL_PLUGIN_API Plugin {
 public:
  virtual ~Plugin() = default;
};

// Minimum size and full-screen mode of the window that holds the view.
class TILL_PLUGIN_API WindowPlugin : public Plugin {
 public:
  virtual void setMinimumSize(int width, int height) = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;   // "*.png"
  std::vector<std::string> mimeTypes;  // "image/png"
};

struct OpenFileOptions {
  std::string title;
  std::string acceptLabel;
  std::vector<FileFilter> filters;
};

struct SaveFileOptions {
  std::string title;
  std::string acceptLabel;
  std::string suggestedName;  // "document.pdf"
  std::vector<FileFilter> filters;
  std::string currentFolder;  // where the chooser opens; "" leaves it to the chooser
};

// Lets the user pick one existing file, or where to save one (an existing file only after
// confirming its replacement). The callback runs once, on the main loop, with the chosen
// path, or with nothing when the user cancelled. Nothing is written by the chooser.
class TILL_PLUGIN_API FileChooserPlugin : public Plugin {
 public:
  using Done = std::function<void(std::optional<std::string> path)>;
  virtual void openFile(const OpenFileOptions& options, Done done) = 0;
  virtual void saveFile(const SaveFileOptions& options, Done done) = 0;
};

struct PrintOutcome {
  enum class Kind { Printed, Cancelled, Failed };
  Kind kind = Kind::Failed;
  std::string message;  // the failure's text
};

// Prints the pages of a PDF document. The callback runs once, on the main loop. A print to a
// file goes to outputFolder unless the user picks another ("" leaves it to the toolkit,
// which takes the working folder when the desktop names no documents folder).
class TILL_PLUGIN_API PrintingPlugin : public Plugin {
 public:
  using Done = std::function<void(PrintOutcome)>;
  virtual void printPdf(std::string pdfBytes, const std::string& jobName, const std::string& outputFolder,
                        Done done) = 0;
};

struct UrlOpenOutcome {
  bool opened = false;
  std::string message;  // why it could not be opened
};

// Opens an address in the desktop's handler for it (the browser for web pages).
class TILL_PLUGIN_API UrlOpenerPlugin : public Plugin {
 public:
  using Done = std::function<void(UrlOpenOutcome)>;
  virtual void openUrl(const std::string& url, Done done) = 0;
};

// Given to a plug-in library's register function; one per plug-in name.
class TILL_PLUGIN_API PluginRegistrar {
 public:
  virtual ~PluginRegistrar() = default;
  virtual std::string_view pluginName() const = 0;
  // The view the plug-in serves (its toplevel is the application window).
  virtual GtkWidget* view() const = 0;
  // Registers the plug-in's handler under this registrar's name; a later one replaces it.
  virtual void registerPlugin(std::shared_ptr<Plugin> plugin) = 0;
};

// The view's registry: hands out registrars and answers look-ups by name.
class TILL_PLUGIN_API PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual std::unique_ptr<PluginRegistrar> registrarForPlugin(std::string_view name) = 0;
  virtual std::shared_ptr<Plugin> plugin(std::string_view name) const = 0;
};

}  // namespace till
