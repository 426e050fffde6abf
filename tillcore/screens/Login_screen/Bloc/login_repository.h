#pragma once
// LoginPageApiProviderMain: where a session begins. Sends the credentials to "login"; when
// the service accepts them, reads the signed-in user from the session token's claims, stores
// the session, refreshes the store configuration and hands the service's answer back.

#include <optional>
#include <stdexcept>
#include <string>

#include "Models/login_model/login_model.h"
#include "platform/async/task.h"

namespace till {

// An accepted sign-in whose session cannot be set up: no token, or claims that are not a
// user with a numeric id. Nothing of the session is stored then.
class SessionSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LoginPageApiProvider {
 public:
  virtual ~LoginPageApiProvider() = default;
  virtual Task<std::optional<BaseModel>> getLoginData(std::string userName, std::string password) = 0;
};

class LoginPageApiProviderMain : public LoginPageApiProvider {
 public:
  // The answer of "login", none for an empty body. Stores, in this order and only after the
  // claims were read: "isLogin", the token, "userId", "userData"; then the configuration
  // refresh (whose failures stay inside). Fails with the REST client's failure, or with
  // SessionSetupError for an accepted answer without a usable token.
  Task<std::optional<BaseModel>> getLoginData(std::string userName, std::string password) override;
};

}  // namespace till
