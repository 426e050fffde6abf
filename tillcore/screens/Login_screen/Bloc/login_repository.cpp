#include "screens/Login_screen/Bloc/login_repository.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "NetworkManger/api_client.h"
#include "platform/jwt/jwt_payload.h"
#include "screens/splash_screen_config.h"

namespace till {
namespace {

// The user record of the claims; fails before anything is stored.
LoginPageModel userOfToken(const std::string& token) {
  try {
    LoginPageModel user = LoginPageModel::fromJson(jwt::decodePayload(token));
    if (!user.id) throw SessionSetupError("The session token carries no user id.");
    return user;
  } catch (const SessionSetupError&) {
    throw;
  } catch (const std::exception&) {
    // The reader's text may quote a claim; the token stays out of every message.
    throw SessionSetupError("The session token's claims cannot be read.");
  }
}

}  // namespace

Task<std::optional<BaseModel>> LoginPageApiProviderMain::getLoginData(std::string userName,
                                                                      std::string password) {
  std::optional<BaseModel> answer;
  {
    ApiClientImpl client;
    answer = co_await client.getLoginData(std::move(userName), std::move(password), "guest");
  }
  if (!answer || answer->success != true) co_return answer;
  if (!answer->authkey || answer->authkey->empty())
    throw SessionSetupError("The sign-in answer carries no token.");

  LoginPageModel user = userOfToken(*answer->authkey);
  auto& settings = appStoragePref();
  settings.setIsLoggedIn();
  co_await settings.setJWTToken(*answer->authkey);
  settings.setUserId(std::to_string(*user.id));
  settings.setUserData(user);

  co_await refreshStoreConfiguration();
  co_return answer;
}

}  // namespace till
