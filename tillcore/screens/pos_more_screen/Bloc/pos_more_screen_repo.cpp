#include "screens/pos_more_screen/Bloc/pos_more_screen_repo.h"

#include <stdexcept>
#include <string>

#include "Database/app_storage.h"
#include "NetworkManger/api_client.h"
#include "platform/console.h"

namespace till {

Task<std::optional<BaseModel>> PosMoreScreenRepoMain::logoutUser() {
  std::string failure;
  try {
    ApiClient client;
    co_return co_await client.logoutUser(lenientUserId(appStoragePref().getUserId()));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // No stack trace is at hand in this build; the failure's text says what went wrong.
  developerLog("Error ==> " + failure + " and stack ==>  ");
  throw std::runtime_error("Exception: " + failure);
}

}  // namespace till
