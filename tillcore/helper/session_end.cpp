#include "helper/session_end.h"

#include <string>

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace till {

void performLocalLogout() {
  spawn(appStoragePref().logoutUser());
  PosCookies::cookie().refreshCookies();
  if (Navigator* navigator = navigatorKey().currentState()) {
    spawn(navigator->pushAndRemoveAll(std::string(routes::kLogin)));
  }
}

}  // namespace till
