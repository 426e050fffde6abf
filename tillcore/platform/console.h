#pragma once
// The console of the application: standard output, one line at a time, flushed at once.
// Debug lines for developers go here; secrets never do. Tests can capture the lines.

#include <functional>
#include <string_view>

namespace till {

void consoleLine(std::string_view line);

// Lines for the developer log, seen only with a debugging tool attached (G_MESSAGES_DEBUG).
void developerLog(std::string_view line);

// Replaces standard output as the console's destination; an empty function restores it.
// Returns the previous sink.
using ConsoleSink = std::function<void(std::string_view)>;
ConsoleSink setConsoleSink(ConsoleSink sink);

}  // namespace till
