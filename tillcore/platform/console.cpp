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

// Lines carry texts from outside (device names, store messages): every control character
// (C0, DEL, C1) is written as a backslash escape (ESC as \x1b, U+009B as \u009b), so nothing
// reaches the terminal as a command and one call stays one line.
std::string escapeControls(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    // C1 controls come as U+0080..U+009F in UTF-8 (0xC2 0x80..0x9F): U+009B is a CSI to
    // some terminals.
    const bool c1 = c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(line[i + 1]) <= 0x9F;
    if (c >= 0x20 && c != 0x7F && !c1) {
      out.push_back(line[i]);
      continue;
    }
    const auto code = c1 ? static_cast<unsigned char>(line[++i]) : c;
    out += c1 ? "\\u00" : "\\x";
    out.push_back(kHex[code >> 4]);
    out.push_back(kHex[code & 0xF]);
  }
  return out;
}

}  // namespace

void consoleLine(std::string_view raw) {
  const std::string line = escapeControls(raw);
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void developerLog(std::string_view line) {
  const std::string text = escapeControls(line);
  g_log_structured("tillcore", G_LOG_LEVEL_DEBUG, "MESSAGE", "%s", text.c_str());
}

ConsoleSink setConsoleSink(ConsoleSink next) {
  ConsoleSink previous = std::move(sink());
  sink() = std::move(next);
  return previous;
}

}  // namespace till
