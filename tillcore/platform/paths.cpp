#include "platform/paths.h"

#include <glib.h>

namespace till {

std::string documentsDirectory() {
  g_reload_user_special_dirs_cache();
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (dir && *dir) return dir;
  return g_get_home_dir();
}

std::string installationConfigDirectory() {
  // GLib caches the configuration folder at its first use; read the variable afresh, as
  // documentsDirectory() does, so a changed XDG_CONFIG_HOME is seen.
  const char* config = g_getenv("XDG_CONFIG_HOME");
  if (config && g_path_is_absolute(config)) return std::string(config) + "/corvane-pos";
  return std::string(g_get_home_dir()) + "/.config/corvane-pos";
}

}  // namespace till
