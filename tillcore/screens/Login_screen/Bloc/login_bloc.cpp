/*
 * Turns a sign-in request into states: loading first, then one outcome, either loaded or an error
 * with a text. A failed repository call comes out of settle as an exception pointer, so it too
 * ends in an error state and the page is not left loading.
 */
#include "screens/Login_screen/Bloc/login_bloc.h"

#include "NetworkManger/api_error.h"
#include "platform/state/overloaded.h"

namespace till {

std::string loginFailureMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    // Status 500 gets the fixed server text; a 404, say, falls through to the exception's own
    // text.
    if (e.kind() == ApiErrorKind::badStatus && e.answer() && e.answer()->statusCode == 500) {
      return kServerConnectionError;
    }
    std::string text = e.what();
    return text.empty() ? kSomethingWentWrong : text;
  } catch (...) {
    return kSomethingWentWrong;
  }
}

Task<> LoginBloc::mapEventToState(LoginEvent event) {
  co_await std::visit(overloaded{[this](LoginButtonEvent& button) { return logIn(std::move(button)); }},
                      event);
}

Task<> LoginBloc::logIn(LoginButtonEvent button) {
  emit(LoginLoadingState{});
  auto [reply, failure] = co_await settle(repository_->getLoginData(button.userName, button.password));
  // A failed call leaves reply empty, which becomes no answer here.
  std::optional<BaseModel> answer = reply.value_or(std::nullopt);
  if (failure) {
    emit(LoginErrorState{loginFailureMessage(failure)});
  } else if (answer && answer->success == true) {
    emit(LoginPageApiLoadedState{});
  } else if (answer && answer->message && !answer->message->empty()) {
    emit(LoginErrorState{*answer->message});
  } else {
    // A refusal without a text still tells the cashier something.
    emit(LoginErrorState{kSomethingWentWrong});
  }
}

}  // namespace till
