/*
 * A page widget built from a route context: it owns its entry list, a loader bound to itself and a
 * subscription, and borrows the navigator and the bloc.
 */
#pragma once
// PosMoreScreenView: the dashboard's fourth page: printer, counter, account, customers, the
// four resynchronisations, the theme switch and the logout.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/custom_model/custom_model.h"
#include "app_widgets/page_state.h"
#include "helper/alert_message.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_more_screen/Bloc/pos_more_screen_bloc.h"

namespace till {

class PosMoreScreenView : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosMoreScreenView(RouteContext& context);

  void handleTap(const std::string& title);
  // Refers to the view's own list, so it must not be kept past the view's lifetime.
  const std::vector<CustomModel>& entries() const { return entries_; }
  bool loading() const { return loader_.on(); }

 private:
  Gtk::Widget* entryRow(const CustomModel& entry);
  Gtk::Widget* resetRow(const CustomModel& entry);
  Gtk::Widget* themeSwitch();
  void showLogoutConfirmation();
  void onState(const PosMoreScreenStates& state);
  void syncSwitch();

  // Held by reference, like the bloc below: both must outlive the view.
  Navigator& navigator_;
  PosMoreScreenBloc& bloc_;
  std::vector<CustomModel> entries_;
  PageLoader loader_{*this};
  // Declared after the loader, so it is destroyed first, while the loader still exists.
  Subscription states_;
  // Null until a switch is assigned.
  Gtk::Switch* switch_ = nullptr;
  bool syncing_ = false;
};

}  // namespace till
