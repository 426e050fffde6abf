#include "platform/console.h"

#include <glib.h>

#include <cstdio>
#include <string>

namespace till {
namespace {

ConsoleSink& sink() {
  static ConsoleSink current;
  return current;
}

}  // namespace

void consoleLine(std::string_view line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void developerLog(std::string_view line) {
  std::string text(line);
  g_log_structured("tillcore", G_LOG_LEVEL_DEBUG, "MESSAGE", "%s", text.c_str());
}

ConsoleSink setConsoleSink(ConsoleSink next) {
  ConsoleSink previous = std::move(sink());
  sink() = std::move(next);
  return previous;
}

}  // namespace till
