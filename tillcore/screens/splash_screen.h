#pragma once
// SplashScreen: the first page of every run. One full-window picture while it fetches the
// store configuration (only when no theme colours are stored), then, no sooner than 3000 ms
// after its first frame was drawn, it replaces itself with the dashboard when a signed-in user
// is stored, else with the sign-in screen.

#include <gtkmm.h>

#include <cstdint>
#include <string>

#include "platform/async/lifetime.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace till {

inline constexpr Millis kSplashMinimum{3000};

// The splash picture's file, in the assets folder.
std::string splashPictureFile();

// The route's arguments when the start-up began decoding the picture before the splash is
// built (the splash decodes it itself when it is opened without them).
struct SplashPicture {
  Task<Glib::RefPtr<Gdk::Pixbuf>> decoded;
};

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
