#pragma once
// ResyncPosData: the dialog of the four resync entries of the More screen. It asks whether to
// resynchronise its label's data, starts the run of the app-wide PosAppResyncBloc with
// "RESET", shows bouncing dots while a run goes on, and answers the states of every run (an
// automatic one too): an error is a notice and the question again, a success a notice and
// the dialog's end. A click outside does not close it; Escape, "Cancel" and any other removal
// set the controller back to its initial state, and a run goes on without the dialog.

#include <gtkmm.h>

#include <any>
#include <memory>
#include <string>

#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"

namespace till {

class ResyncPosData : public Gtk::Box, public LifetimeOwner {
 public:
  ResyncPosData(RouteContext& dialog, std::string label);
  ~ResyncPosData() override;

  // "Cancel": the controller back to its initial state, and the dialog closes.
  void cancel();
  bool running() const { return running_; }
  // The dots' phase now (the animation's driver).
  double dotsPhase() const;

 private:
  void onState(const PosAppResyncStates& state);
  void redraw();
  void close();
  bool drawDots(const Cairo::RefPtr<Cairo::Context>& cr);

  Navigator& navigator_;
  PosAppResyncBloc& bloc_;
  std::string label_;
  bool running_ = false;
  bool closing_ = false;  // by a button or a success: the controller is left as it is
  Gtk::Label* text_ = nullptr;
  Gtk::DrawingArea* dots_ = nullptr;
  std::int64_t startUs_ = -1;
  std::int64_t nowUs_ = 0;
  Subscription states_;
};

// Opens the dialog over the navigator; the task ends when it goes.
Task<std::any> showResyncPosData(Navigator& navigator, std::string label);

}  // namespace till
