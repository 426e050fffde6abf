#pragma once
// PosMoreScreenBloc: the More screen's controller, app-wide, alive for the whole run. Its one
// event is the logout: an answer envelope of the server (whatever its success says) ends the
// session here, a missing answer or a failure leaves the cashier signed in.
//
// The local end of the session runs from here, not from the More page, so that it happens
// when the answer arrives whichever page or tab is on screen by then.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/state/bloc.h"
#include "screens/pos_more_screen/Bloc/pos_more_screen_repo.h"

namespace till {

struct PosMoreScreenLogoutEvent {};
using PosMoreScreenEvents = std::variant<PosMoreScreenLogoutEvent>;

struct PosMoreScreenInitialState {
  bool operator==(const PosMoreScreenInitialState&) const = default;
};
struct PosMoreScreenLoadingState {
  bool operator==(const PosMoreScreenLoadingState&) const = default;
};
struct PosMoreScreenErrorState {
  std::string message;
  bool operator==(const PosMoreScreenErrorState&) const = default;
};
struct PosLogoutSuccessState {
  bool operator==(const PosLogoutSuccessState&) const = default;
};
using PosMoreScreenStates = std::variant<PosMoreScreenInitialState, PosMoreScreenLoadingState,
                                         PosMoreScreenErrorState, PosLogoutSuccessState>;

class PosMoreScreenBloc : public Bloc<PosMoreScreenEvents, PosMoreScreenStates> {
 public:
  // localLogout ends the session on this device once the server agreed (performLocalLogout
  // in the product; tests watch it).
  PosMoreScreenBloc(std::unique_ptr<PosMoreScreenRepo> repository, std::function<void()> localLogout)
      : Bloc(PosMoreScreenInitialState{}),
        repository_(std::move(repository)),
        localLogout_(std::move(localLogout)) {}

 protected:
  Task<> handle(PosMoreScreenEvents event) override;

 private:
  Task<> logout();

  std::unique_ptr<PosMoreScreenRepo> repository_;
  std::function<void()> localLogout_;
};

}  // namespace till
