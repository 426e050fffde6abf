#pragma once
// The hand-over from the desktop shell's view to the library: the view dlopens the library
// and calls its entry point, named kEntrySymbol, with one EngineHost. The host and what it
// points to stay valid for the whole run (the view outlives the library's use of it).

#include <string>
#include <vector>

#include "platform/plugins/plugin_registry.h"

namespace till {

inline constexpr int kEngineAbiVersion = 1;
inline constexpr const char* kEntrySymbol = "tillcore_entry_v1";

struct EngineHost {
  int abiVersion = kEngineAbiVersion;
  GtkWidget* view = nullptr;           // a GtkBin: the library puts its root into it
  PluginRegistry* registry = nullptr;  // the plug-ins, registered before the entry runs
  std::vector<std::string> arguments;  // the command line without the program name
  std::string assetsPath;              // the folder that holds assets/ and lib/fonts/
};

// The entry point's type: extern "C" void tillcore_entry_v1(const till::EngineHost*).
using EntryPoint = void (*)(const EngineHost*);

}  // namespace till
