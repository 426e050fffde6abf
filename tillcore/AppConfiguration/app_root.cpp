#include "AppConfiguration/app_root.h"

#include <exception>
#include <optional>
#include <string>

#include "AppConfiguration/app_providers.h"
#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "helper/Navigator_route.h"
#include "helper/alert_message.h"
#include "helper/theme_style.h"
#include "helper/token_expire_dialog.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/plugins/engine_binding.h"
#include "platform/ui/app_fonts.h"
#include "screens/pos_printer_screen/service/printer_type.h"
#include "screens/splash_screen.h"

namespace till {
namespace {

ProviderScope& withAppProviders(ProviderScope& scope) {
  provideAppControllers(scope);
  return scope;
}

}  // namespace

MyApp::MyApp(Gtk::Bin& view, ProviderScope& appScope, AppStoragePref& settings,
             std::optional<Task<Glib::RefPtr<Gdk::Pixbuf>>> splashPicture)
    : view_(view), settings_(settings), mode_(ThemeMode::light) {
  initState();
  // Before any page lays out a text in the invoice or order-details fonts.
  loadAppFonts(assetsPath());
  // Text sizes never follow the desktop's text-scale setting.
  if (auto gtkSettings = Gtk::Settings::get_default()) gtkSettings->property_gtk_xft_dpi() = 96 * 1024;
  style_ = std::make_unique<ThemeStyle>();
  host_ = std::make_unique<OverlayHost>(view_);
  navigator_ = std::make_unique<Navigator>(*host_, appScope, generateRoute, &navigatorKey());
  // An answer that says the session expired opens its dialog over this navigator.
  installTokenExpireDialog();
  // Settings that cannot be written are shown once, with the reason; the next change retries.
  settings_.onFlushFailure([](const std::string& reason) {
    AlertMessage::showUntilClosed(NoticeKind::Error, "The settings could not be saved: " + reason);
  });
  ZelmarTheme::listen(host_->overlay(), [this] {
    toggleTheme();
    return true;
  });

  // Pending settings reach their files when the window closes.
  auto viewGone = +[](gpointer, gpointer self) { static_cast<MyApp*>(self)->onViewDestroyed(); };
  auto shutdown = +[](gpointer, gpointer self) { static_cast<MyApp*>(self)->flushSettings(); };
  viewDestroyHandler_ = g_signal_connect(view_.gobj(), "destroy", G_CALLBACK(viewGone), this);
  if (GApplication* application = g_application_get_default()) {
    shutdownHandler_ = g_signal_connect(application, "shutdown", G_CALLBACK(shutdown), this);
  }

  build();
  std::any splashArguments;
  if (splashPicture) splashArguments = SplashPicture{std::move(*splashPicture)};
  spawn(navigator_->push(std::string(routes::kSplashScreen), std::move(splashArguments)));
}

MyApp::~MyApp() {
  settings_.onFlushFailure({});
  themeConnection_.disconnect();
  if (viewDestroyHandler_ && !viewGone_) g_signal_handler_disconnect(view_.gobj(), viewDestroyHandler_);
  if (shutdownHandler_) {
    if (GApplication* application = g_application_get_default()) {
      g_signal_handler_disconnect(application, shutdownHandler_);
    }
  }
  flushSettings();
}

void MyApp::initState() {
  mode_ = readSettingOrAbsent(
      "Start-up", "theme mode", [this] { return settings_.getCurrentTheme(); }, ThemeMode::light);
  if (!readSettingOrAbsent(
          "Start-up", "connection flag", [this] { return settings_.connectPos(); }, false)) {
    settings_.setConnectPos();
  }
  initPrinter();
  themeConnection_ = ZelmarTheme::themeNotifier().signalChanged().connect([this] { onThemeChanged(); });
}

void MyApp::initPrinter() {
  std::optional<std::string> format = readSettingOrAbsent(
      "Start-up", "print format", [this] { return std::optional<std::string>(settings_.getPrintFormat()); },
      std::optional<std::string>());
  const PrinterType sunmi = PrinterType::values()[PrinterType::sunmiPrinter];
  const PrinterType a4 = PrinterType::values()[PrinterType::a4];
  if (!format) {
    // Unreadable: the format of a device that stored none.
    bool supported = readSettingOrAbsent(
        "Start-up", "Sunmi flag", [this] { return settings_.isSunmiSupported(); }, false);
    format = std::string(supported ? sunmi.displayText : a4.displayText);
  }
  // A text no format has reads as "A4 Page": only "Sunmi Printer" itself is replaced.
  if (PrinterType::fromValue(*format) == sunmi) settings_.setPrintFormat(std::string(a4.displayText));
  settings_.setSunmiSupported();
}

void MyApp::build() {
  if (style_) style_->apply(host_->overlay(), mode_ == ThemeMode::dark);
}

void MyApp::onViewDestroyed() {
  flushSettings();
  // The window is gone: nothing here may touch its widgets any more.
  viewGone_ = true;
  themeConnection_.disconnect();
  style_.reset();
  navigatorKey().detach(navigator_.get());
}

void MyApp::onThemeChanged() { build(); }

void MyApp::toggleTheme() {
  mode_ = mode_ == ThemeMode::light ? ThemeMode::dark : ThemeMode::light;
  settings_.setCurrentTheme(mode_);
  build();
}

void MyApp::flushSettings() {
  safeCall("Saving the settings", [this] { settings_.flushPending(); });
}

AddProviders::AddProviders(Gtk::Bin& view, AppStoragePref& settings,
                           std::optional<Task<Glib::RefPtr<Gdk::Pixbuf>>> splashPicture)
    : app_(view, withAppProviders(appScope_), settings, std::move(splashPicture)) {}

}  // namespace till
