/*
 * Collects tillcore debug messages in a list from program start, and passes other log output to
 * GLib's default writer.
 */
#include "support/developer_log.h"

#include <glib.h>

namespace till::test {
namespace {

GLogWriterOutput recordWriter(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  std::string domain, message;
  for (gsize i = 0; i < n; ++i) {
    // A negative length marks a zero-terminated string; other fields cannot be read as one.
    if (fields[i].length >= 0) continue;
    std::string key = fields[i].key;
    if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
  }
  if (domain == "tillcore" && (level & G_LOG_LEVEL_DEBUG)) {
    developerLines().push_back(message);
    return G_LOG_WRITER_HANDLED;
  }
  return g_log_writer_default(level, fields, n, nullptr);
}

// The writer can be installed once per process.
const bool installed = [] {
  g_log_set_writer_func(recordWriter, nullptr, nullptr);
  return true;
}();

}  // namespace

std::vector<std::string>& developerLines() {
  // Created on first use, so lines logged during static initialisation find it ready.
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace till::test
