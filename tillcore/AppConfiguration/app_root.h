#pragma once
// The app root: AddProviders holds the app-wide controllers (app_providers.h) around MyApp, which
// puts the window's layers and the root navigator into the view, shows the light or dark
// theme of its mode and opens the splash screen as the first page. Both stay for the whole
// run; tests make and drop their own.

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "platform/async/task.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"

namespace till {

class AppStoragePref;
class ThemeStyle;
enum class ThemeMode;

// The root's state: the theme mode, the layers, the navigator.
class MyApp {
 public:
  // Runs the root's start (theme mode, "posConnectStatus", the print format, the
  // application's fonts from the assets folder), then builds:
  // the theme, the layers in the view, the navigator with its first page. The settings are
  // the process-wide store in the product; they are flushed when the view goes or the
  // application shuts down.
  // splashPicture: the splash picture's decoding, begun before the root (see SplashPicture).
  MyApp(Gtk::Bin& view, ProviderScope& appScope, AppStoragePref& settings,
        std::optional<Task<Glib::RefPtr<Gdk::Pixbuf>>> splashPicture = std::nullopt);
  ~MyApp();
  MyApp(const MyApp&) = delete;
  MyApp& operator=(const MyApp&) = delete;

  ThemeMode themeMode() const { return mode_; }
  Navigator& navigator() { return *navigator_; }
  OverlayHost& host() { return *host_; }

  // The answer to a ZelmarTheme notification: light becomes dark and anything else light;
  // the new mode is stored.
  void toggleTheme();

 private:
  void initState();
  void initPrinter();
  void build();
  void onThemeChanged();
  void flushSettings();
  void onViewDestroyed();

  Gtk::Bin& view_;
  AppStoragePref& settings_;
  ThemeMode mode_;
  std::unique_ptr<ThemeStyle> style_;
  std::unique_ptr<OverlayHost> host_;
  std::unique_ptr<Navigator> navigator_;
  sigc::connection themeConnection_;
  unsigned long viewDestroyHandler_ = 0;
  unsigned long shutdownHandler_ = 0;
  bool viewGone_ = false;
};

class AddProviders {
 public:
  AddProviders(Gtk::Bin& view, AppStoragePref& settings,
               std::optional<Task<Glib::RefPtr<Gdk::Pixbuf>>> splashPicture = std::nullopt);
  AddProviders(const AddProviders&) = delete;
  AddProviders& operator=(const AddProviders&) = delete;

  ProviderScope& appScope() { return appScope_; }
  MyApp& app() { return app_; }

 private:
  // The scope outlives the root, so no page outlives the controllers it found.
  ProviderScope appScope_;
  MyApp app_;
};

}  // namespace till
