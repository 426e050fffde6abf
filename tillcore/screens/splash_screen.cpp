#include "screens/splash_screen.h"

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "app_widgets/app_widgets.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/console.h"
#include "screens/splash_screen_config.h"

namespace till {

std::string splashPictureFile() { return assetFile("assets/images/splash_screen2.png"); }

SplashScreen::SplashScreen(RouteContext& context) : navigator_(context.navigator()) {
  set_name("splashScreen");
  addScreenCss("splash", "#splashScreen { background-color: @white; }\n");
  const auto* ahead = std::any_cast<SplashPicture>(&context.settings().arguments);
  auto* picture = ahead ? Gtk::make_managed<StretchedPicture>(ahead->decoded)
                        : Gtk::make_managed<StretchedPicture>(splashPictureFile());
  picture->set_name("splashPicture");
  add(*picture);
  show_all_children();
  spawn(_fetchDynamicThemeAndNavigate());
}

bool SplashScreen::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!firstFrame_.isCompleted()) {
    firstFrameAt_ = clock().nowMs();
    firstFrame_.complete();
  }
  return Gtk::EventBox::on_draw(cr);
}

Task<> SplashScreen::_fetchDynamicThemeAndNavigate() {
  auto& settings = appStoragePref();
  std::optional<ThemeColors> stored =
      readSettingOrAbsent("Splash", "theme colours", [&] { return settings.getThemeColors(); });
  if (!stored) co_await refreshStoreConfiguration();

  // The cashier sees the splash for its whole time: counted from its first frame on screen,
  // not from its making, which comes before the window's first frame.
  co_await firstFrame_.task();
  std::int64_t remaining = kSplashMinimum.count() - (clock().nowMs() - firstFrameAt_);
  if (remaining > 0) co_await delay(Millis(remaining));

  bool connected = readSettingOrAbsent("Splash", "connection flag", [&] { return settings.connectPos(); });
  bool signedIn = readSettingOrAbsent("Splash", "sign-in flag", [&] { return settings.isLoggedIn(); });
  if (connected && signedIn && settings.getJWTToken().empty()) {
    // No Secret Service, a cancelled keyring prompt or a logout that was not saved: every
    // request would end in "Session Expired", so the cashier signs in again.
    consoleLine(
        "Splash: a signed-in session is stored but its token cannot be read; it counts as signed out");
    signedIn = false;
  }
  if (connected && signedIn) {
    toHome();
  } else {
    toLogin();
  }
}

void SplashScreen::toLogin() { spawn(navigator_.replace(std::string(routes::kLogin))); }

void SplashScreen::toHome() { spawn(navigator_.replace(std::string(routes::kPosDashboardScreen))); }

RoutePage splashRoutePage(const RouteSettings&) {
  return RoutePage{{}, [](RouteContext& context) { return std::make_unique<SplashScreen>(context); }};
}

}  // namespace till
