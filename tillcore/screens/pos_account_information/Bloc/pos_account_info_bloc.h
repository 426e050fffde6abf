#pragma once
// PosAccountInfoBloc: the account screen's controller: loads the stored manager, lets the
// manager pick a new picture, and sends the account update.
//
// Only a picture picked here is ever uploaded: the picture path the screen shows may also be
// the stored address that came from the server, and such a path is never read from disk.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Models/login_model/login_model.h"
#include "platform/state/bloc.h"
#include "screens/pos_account_information/Bloc/pos_account_info_repo.h"

namespace till {

struct FetchPosAccountInfoEvent {};
struct PosAccountInfoUpdateEvent {
  std::string firstName;
  std::string lastName;
  std::string email;
  std::string oldPassword;
  std::string newPassword;
  std::optional<std::string> picturePath;
};
struct PosAccountInfoPickImageEvent {};
using PosAccountInfoEvents =
    std::variant<FetchPosAccountInfoEvent, PosAccountInfoUpdateEvent, PosAccountInfoPickImageEvent>;

struct PosAccountInfoInitialState {
  bool operator==(const PosAccountInfoInitialState&) const = default;
};
struct PosAccountInfoLoadingState {
  bool operator==(const PosAccountInfoLoadingState&) const = default;
};
struct PosAccountInfoUserDataState {
  LoginPageModel user;
  bool operator==(const PosAccountInfoUserDataState&) const = default;
};
struct PosAccountInfoErrorState {
  std::string message;
  bool operator==(const PosAccountInfoErrorState&) const = default;
};
struct PosAccountInfoUserUpdateState {
  bool operator==(const PosAccountInfoUserUpdateState&) const = default;
};
struct PosAccountSelectImage {
  std::string path;
  bool operator==(const PosAccountSelectImage&) const = default;
};
using PosAccountInfoStates =
    std::variant<PosAccountInfoInitialState, PosAccountInfoLoadingState, PosAccountInfoUserDataState,
                 PosAccountInfoErrorState, PosAccountInfoUserUpdateState, PosAccountSelectImage>;

// Asks the user for one picture: its path, or none when cancelled.
using PicturePicker = std::function<Task<std::optional<std::string>>()>;
// The desktop's file chooser (the shell's file-chooser plug-in) with picture filters.
Task<std::optional<std::string>> pickPictureFile();

class PosAccountInfoBloc : public Bloc<PosAccountInfoEvents, PosAccountInfoStates> {
 public:
  explicit PosAccountInfoBloc(std::unique_ptr<PosAccountInfoRepo> repository,
                              PicturePicker picker = pickPictureFile)
      : Bloc(PosAccountInfoInitialState{}), repository_(std::move(repository)), picker_(std::move(picker)) {}

  // The picture picked in this screen, which the next update sends; none before a pick.
  const std::optional<std::string>& pickedPicture() const { return picked_; }

 protected:
  Task<> handle(PosAccountInfoEvents event) override { return mapPosAccountInfoEvents(std::move(event)); }

 private:
  Task<> mapPosAccountInfoEvents(PosAccountInfoEvents event);
  void showStoredUser();
  Task<> update(PosAccountInfoUpdateEvent event);
  Task<> pick();

  std::unique_ptr<PosAccountInfoRepo> repository_;
  PicturePicker picker_;
  std::optional<std::string> picked_;
};

}  // namespace till
