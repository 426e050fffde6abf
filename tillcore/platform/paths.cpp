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
  return std::string(g_get_user_config_dir()) + "/corvane-pos";
}

}  // namespace till
