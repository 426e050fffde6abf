#pragma once
// LoginBloc: the sign-in page's controller. One event, the sign-in button's, with the user
// name and password exactly as typed; the states tell the page to show its loader, open the
// dashboard or show an error notice.

#include <memory>
#include <string>
#include <variant>

#include "AppConstants/app_texts.h"
#include "platform/state/bloc.h"
#include "screens/Login_screen/Bloc/login_repository.h"

namespace till {

struct LoginButtonEvent {
  std::string userName;
  std::string password;
};
using LoginEvent = std::variant<LoginButtonEvent>;

struct LoginInitialState {
  bool operator==(const LoginInitialState&) const = default;
};
struct LoginLoadingState {
  bool operator==(const LoginLoadingState&) const = default;
};
struct LoginPageApiLoadedState {
  bool operator==(const LoginPageApiLoadedState&) const = default;
};
struct LoginErrorState {
  std::string message;
  bool operator==(const LoginErrorState&) const = default;
};
using LoginState =
    std::variant<LoginInitialState, LoginLoadingState, LoginPageApiLoadedState, LoginErrorState>;

inline constexpr const char* kServerConnectionError =
    "Error Connecting with the server, please try again later.";

// The text a failed sign-in shows for an exception of getLoginData.
std::string loginFailureMessage(std::exception_ptr error);

class LoginBloc : public Bloc<LoginEvent, LoginState> {
 public:
  explicit LoginBloc(std::unique_ptr<LoginPageApiProvider> repository)
      : Bloc(LoginInitialState{}), repository_(std::move(repository)) {}

 protected:
  Task<> handle(LoginEvent event) override { return mapEventToState(std::move(event)); }

 private:
  Task<> mapEventToState(LoginEvent event);
  Task<> logIn(LoginButtonEvent button);
  std::unique_ptr<LoginPageApiProvider> repository_;
};

}  // namespace till
