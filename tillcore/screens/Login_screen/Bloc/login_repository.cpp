#include "screens/Login_screen/Bloc/login_repository.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "NetworkManger/api_client.h"
#include "platform/jwt/jwt_payload.h"
#include "screens/splash_screen_config.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// A user id is a whole number of at least 1: the reader would cut 7.5 to user 7, and 0 is
// the per-user keys' "nobody".
bool isUserId(const Json& id) {
  if (id.is_number_integer()) return id.get<std::int64_t>() >= 1;
  if (id.is_number_unsigned()) return id.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
  if (id.is_number_float()) {
    const double v = id.get<double>();
    return std::isfinite(v) && v >= 1 && v < 9.2e18 && std::trunc(v) == v;
  }
  return false;
}

// The user record of the claims; fails before anything is stored.
LoginPageModel userOfToken(const std::string& token) {
  try {
    Json claims = jwt::decodePayload(token);
    auto id = claims.find("id");
    if (id == claims.end() || !isUserId(*id))
      throw SessionSetupError("The session token carries no usable user id.");
    LoginPageModel user = LoginPageModel::fromJson(claims);
    // The envelope's members belong to an answer, not to the user: the token's secrets
    // ("authkey", "session_id") must not reach the settings file with the record.
    static_cast<BaseModel&>(user) = BaseModel{};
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
    ApiClient client;
    answer = co_await client.getLoginData(std::move(userName), std::move(password), "guest");
  }
  if (!answer || answer->success != true) co_return answer;
  if (!answer->authkey || answer->authkey->empty())
    throw SessionSetupError("The sign-in answer carries no token.");

  LoginPageModel user = userOfToken(*answer->authkey);
  auto& settings = appStoragePref();
  settings.setIsLoggedIn();
  // The token is in use at once; its write to the secret store runs beside the configuration's
  // request, and the sign-in ends only when both have.
  Task<void> tokenKept = settings.setJWTToken(*answer->authkey);
  settings.setUserId(std::to_string(*user.id));
  settings.setUserData(user);

  co_await refreshStoreConfiguration();
  co_await tokenKept;
  co_return answer;
}

}  // namespace till
