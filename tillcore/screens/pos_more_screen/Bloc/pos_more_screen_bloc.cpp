#include "screens/pos_more_screen/Bloc/pos_more_screen_bloc.h"

#include "platform/async/loop.h"
#include "platform/state/overloaded.h"

namespace till {

Task<> PosMoreScreenBloc::handle(PosMoreScreenEvents event) {
  co_await std::visit(overloaded{[this](PosMoreScreenLogoutEvent&) { return logout(); }}, event);
}

Task<> PosMoreScreenBloc::logout() {
  emit(PosMoreScreenLoadingState{});
  std::optional<BaseModel> answer;
  try {
    answer = co_await repository_->logoutUser();
  } catch (const std::exception& e) {
    emit(PosMoreScreenErrorState{e.what()});
    co_return;
  }
  if (!answer) {
    emit(PosMoreScreenErrorState{""});
    co_return;
  }
  emit(PosLogoutSuccessState{});
  // After the frame in which the page took its loader away.
  co_await afterFrame();
  localLogout_();
  // Ready for the next session, also when no More page took the state back.
  if (std::holds_alternative<PosLogoutSuccessState>(state())) reset();
}

}  // namespace till
