/*
 * Joins two settings entries, the manager's record and the picture address, into one user on
 * reading. An update goes to the server first and touches the settings only after it is accepted,
 * so a refused or failed update leaves both entries as they were.
 */
#include "screens/pos_account_information/Bloc/pos_account_info_repo.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "NetworkManger/api_client.h"
#include "platform/console.h"

namespace till {

std::optional<LoginPageModel> PosAccountInfoRepoMain::fetchUserData() {
  auto& settings = appStoragePref();
  std::optional<LoginPageModel> user = settings.getUserData();
  std::optional<std::string> picture;
  if (user) {
    picture = settings.getProfilePic();
    // The separate picture entry replaces the address inside the record, even when there is none.
    user->accountProfile = picture;
  }
  consoleLine("data accountProfile pic: " + picture.value_or("null"));
  return user;
}

Task<UpdateAccount> PosAccountInfoRepoMain::updateManagerData(std::string firstName, std::string lastName,
                                                              std::string email, std::string oldPassword,
                                                              std::string newPassword,
                                                              std::optional<std::string> pictureFile) {
  auto& settings = appStoragePref();
  std::int64_t userId = strictUserId(settings.getUserId());
  UpdateAccount answer;
  {
    ApiClient client;
    // Copied before the call, because newPassword is moved away in it.
    std::string confirmation = newPassword;
    answer = co_await client.getUpdatedAccountData(userId, firstName, lastName, email, std::move(oldPassword),
                                                   std::move(newPassword), std::move(confirmation),
                                                   std::move(pictureFile));
  }
  // A refusal is returned and not thrown, so the caller has to check response itself.
  if (answer.response != true) co_return answer;

  std::optional<std::string> url;
  const auto& data = answer.data.json();
  if (data.is_object() && data.contains("url") && data["url"].is_string())
    url = data["url"].get<std::string>();

  std::optional<LoginPageModel> user = settings.getUserData();
  if (user) {
    user->firstName = firstName;
    user->lastName = lastName;
    user->email = email;
    // Without an address this empties only the record's own field, which fetchUserData overwrites
    // from the picture entry anyway.
    user->accountProfile = url;
  }
  settings.setUserData(user);
  // The account was updated either way; without an address the old picture stays shown.
  if (url) settings.setProfilePic(*url);
  co_return answer;
}

}  // namespace till
