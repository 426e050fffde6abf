#include "helper/pos_cookies_manager.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace till {

PosCookies& PosCookies::cookie() {
  static PosCookies* instance = new PosCookies();
  return *instance;
}

Task<void> PosCookies::initCookies() {
  std::string folder = documentsDirectory() + "/.cookies";
  if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    ::chmod(folder.c_str(), 0700);  // made by an older version with a wider mode
  } else if (!g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      throw http::CookieError("Cannot create the cookie folder " + folder + ": " + g_strerror(errno));
    }
  }
  // A file in the folder's place does not stop the requests: the jar moves it aside at its
  // first use and keeps no cookie for this run.
  zqPosAppCookies = std::make_shared<http::PersistCookieJar>(folder);
  co_return;
}

void PosCookies::refreshCookies() {
  // The old jar is emptied and its folder removed before the new one can load anything:
  // both happen here, before any later request asks the new jar.
  if (auto old = zqPosAppCookies) {
    try {
      old->deleteAll();
    } catch (...) {
      reportFailure("refreshCookies", std::current_exception());
    }
  }
  spawn(initCookies());
}

}  // namespace till
