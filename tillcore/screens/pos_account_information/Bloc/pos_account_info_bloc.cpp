/*
 * Handles the account page's events: showing the stored user, sending changes and picking a
 * picture. They share the picked path: pick stores it, update sends it only when the event names
 * the same path, and a successful update clears it. Failures end as an error state or, for the
 * picker, as a console report.
 */
#include "screens/pos_account_information/Bloc/pos_account_info_bloc.h"

#include "platform/async/safe_call.h"
#include "platform/exception_message.h"
#include "platform/plugins/engine_binding.h"
#include "platform/state/overloaded.h"
#include "screens/Login_screen/Bloc/login_bloc.h"

namespace till {
Task<std::optional<std::string>> pickPictureFile() {
  OpenFileOptions options;
  options.title = "Choose a profile picture";
  options.acceptLabel = "Open";
  options.filters.push_back(FileFilter{"Pictures",
                                       {"*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif"},
                                       {"image/png", "image/jpeg", "image/webp", "image/gif"}});
  co_return co_await chooseFile(std::move(options));
}

Task<> PosAccountInfoBloc::mapPosAccountInfoEvents(PosAccountInfoEvents event) {
  co_await std::visit(overloaded{
                          [this](FetchPosAccountInfoEvent&) {
                            // The states are emitted right here, before anything is awaited;
                            // ready() only gives this branch the task type that std::visit needs
                            // from all of them.
                            showStoredUser();
                            return ready();
                          },
                          [this](PosAccountInfoUpdateEvent& e) { return update(std::move(e)); },
                          [this](PosAccountInfoPickImageEvent&) { return pick(); },
                      },
                      event);
}

void PosAccountInfoBloc::showStoredUser() {
  emit(PosAccountInfoLoadingState{});
  try {
    std::optional<LoginPageModel> user = repository_->fetchUserData();
    if (user) {
      emit(PosAccountInfoUserDataState{*user});
    } else {
      // No stored user gives an empty message, while a failed read carries its reason.
      emit(PosAccountInfoErrorState{""});
    }
  } catch (const std::exception& e) {
    emit(PosAccountInfoErrorState{e.what()});
  }
}

Task<> PosAccountInfoBloc::update(PosAccountInfoUpdateEvent event) {
  emit(PosAccountInfoLoadingState{});
  // Only the file picked here; a path that came with the stored record is never read.
  std::optional<std::string> file;
  // With "/tmp/a.png" picked, an event naming "/tmp/a.png" sends the file; another path, no pick
  // or a text starting with "http" sends none. rfind from position 0 tests just the start.
  if (picked_ && event.picturePath == picked_ && !picked_->empty() && picked_->rfind("http", 0) != 0)
    file = picked_;
  auto [answer, failure] = co_await settle(repository_->updateManagerData(
      event.firstName, event.lastName, event.email, event.oldPassword, event.newPassword, file));
  if (failure) {
    emit(PosAccountInfoErrorState{exceptionMessage(failure, kSomethingWentWrong)});
  } else if (answer->response == true) {
    // Kept after a failure, so a retry with the same path sends the picture again.
    picked_.reset();
    emit(PosAccountInfoUserUpdateState{});
  } else {
    emit(PosAccountInfoErrorState{answer->error && !answer->error->empty() ? *answer->error
                                                                           : kSomethingWentWrong});
  }
}

Task<> PosAccountInfoBloc::pick() {
  Settled<std::optional<std::string>> picked = co_await settle(picker_());
  if (picked.failed()) {
    // A picker that cannot open changes nothing and shows nothing; the console says why.
    reportFailure("Picture picker", picked.error);
    co_return;
  }
  std::optional<std::string> path = std::move(*picked.value);
  // Without a chosen file nothing is emitted and an earlier pick stays in force.
  if (!path) co_return;
  picked_ = *path;
  emit(PosAccountSelectImage{*path});
}

}  // namespace till
