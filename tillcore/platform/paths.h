#pragma once
// Where the application keeps its files.

#include <string>

namespace till {

// The user's documents directory (XDG "DOCUMENTS"; the home directory when none is set).
// Read afresh on every call, so a changed user-dirs.dirs is seen.
std::string documentsDirectory();

// XDG_CONFIG_HOME/corvane-pos: the installation settings live here.
std::string installationConfigDirectory();

}  // namespace till
