#pragma once
// SplashScreen: the first page of every run. One full-window picture while it fetches the
// store configuration (only when no theme colours are stored), then, no sooner than 3000 ms
// after its first frame was drawn, it replaces itself with the dashboard when a signed-in user
// is stored, else with the sign-in screen.

#include <gtkmm.h>

#include <cstdint>

#include "platform/async/lifetime.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace till {

inline constexpr Millis kSplashMinimum{3000};

class SplashScreen : public Gtk::EventBox, public LifetimeOwner {
 public:
  explicit SplashScreen(RouteContext& context);

  void toLogin();
  void toHome();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Task<> _fetchDynamicThemeAndNavigate();
  Navigator& navigator_;
  // Completed by the first frame drawn, when the splash is first on screen.
  Completer<void> firstFrame_;
  std::int64_t firstFrameAt_ = 0;
};

// The route "/SplashScreen" (and every name the route table does not know).
RoutePage splashRoutePage(const RouteSettings& settings);

}  // namespace till
