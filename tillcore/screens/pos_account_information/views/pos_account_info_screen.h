#pragma once
// PosAccountInfoScreen: the signed-in manager's account form: names, e-mail, a new password
// (confirmed) and the profile picture, sent to "update-manager".

#include <gtkmm.h>

#include <optional>
#include <string>

#include "Models/login_model/login_model.h"
#include "app_widgets/page_state.h"
#include "helper/alert_message.h"
#include "helper/app_text_field.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_account_information/Bloc/pos_account_info_bloc.h"

namespace till {

class PosAccountInfoScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosAccountInfoScreen(RouteContext& context);

  bool loading() const { return loader_.on(); }
  const std::string& picturePath() const { return picturePath_; }
  AppTextField& field(int index) { return *fields_[index]; }
  void save();

 private:
  AppTextField* addField(Gtk::Box& column, const std::string& label, bool password);
  void onState(const PosAccountInfoStates& state);
  void setUpAccountData(const LoginPageModel& user);
  void showPicture();
  Task<> updatedAfterFrame();

  PosAccountInfoBloc& bloc_;
  std::optional<LoginPageModel> user_;
  std::string picturePath_;
  AppTextField* fields_[6] = {};
  AppForm form_;
  Gtk::Box* pictureSlot_ = nullptr;
  PageLoader loader_{*this};
  Subscription states_;
};

// The route "/posAccountDetailsScreen": the screen under a new PosAccountInfoBloc.
RoutePage posAccountDetailsRoutePage(const RouteSettings& settings);

}  // namespace till
