#include "helper/session_end.h"

#include <optional>
#include <string>

#include "AppConstants/app_texts.h"
#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "helper/alert_message.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/task.h"
#include "platform/console.h"
#include "platform/ui/navigator.h"

namespace till {

void performLocalLogout() {
  auto& settings = appStoragePref();
  spawn(settings.logoutUser());
  // The next sign-in is a new session: its store configuration (erased here) is fetched again.
  GlobalData::configSyncedThisRun = false;
  // Written now, not at the end of the turn: a logout that did not reach the file must not
  // look done (the next start would open a signed-in dashboard).
  std::optional<std::string> failure;
  try {
    settings.flushPending();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  PosCookies::cookie().refreshCookies();
  if (Navigator* navigator = navigatorKey().currentState()) {
    spawn(navigator->pushAndRemoveAll(std::string(routes::kLogin)));
  }
  if (failure) {
    consoleLine("Logout: the erased session could not be written (" + *failure + ")");
    AlertMessage::showUntilClosed(NoticeKind::Error, kLogoutNotSaved + *failure);
  }
}

}  // namespace till
