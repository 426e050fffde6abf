#include "AppConfiguration/app_start_up.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>

#include "AppConfiguration/app_root.h"
#include "AppConstants/app_sizes.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "app_widgets/pictures.h"
#include "helper/alert_message.h"
#include "helper/network_listener.h"
#include "helper/pos_cookies_manager.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/kvstore/kv_store.h"
#include "platform/plugins/engine_binding.h"
#include "platform/secrets/session_token.h"
#include "quarn/quarn.h"
#include "screens/splash_screen.h"

namespace till {
namespace {

constexpr const char* kBoxName = "MyBox";

// The plug-in's answers are not waited for; a failure is reported and start-up goes on.
void requestWindowState() {
  safeCall("Window size", [] {
    WindowPlugin* window = windowPlugin();
    if (!window) throw std::runtime_error("No window plug-in is registered");
    window->setMinimumSize(500, 500);
    window->setFullScreen(false);
  });
}

// The text sizes are taken from the view's size at their first read, in the first theme build.
void measureTheView(Gtk::Bin& view) {
  AppSizes::setViewSource([&view]() -> std::pair<double, double> {
    double width = view.get_allocated_width();
    double height = view.get_allocated_height();
    if (width <= 1 || height <= 1) {
      // Not laid out yet: the window's size is what the view will get.
      if (auto* window = dynamic_cast<Gtk::Window*>(view.get_toplevel())) {
        int w = 0, h = 0;
        window->get_size(w, h);
        width = w;
        height = h;
      }
    }
    if (width <= 1 || height <= 1) return {700, 700};
    return {width, height};
  });
}

// Stored colours that cannot be read count as none: one line, the stored text stays.
void applyStoredTheme(AppStoragePref& settings) {
  std::optional<ThemeColors> colors =
      readSettingOrAbsent("Start-up", "theme colours", [&] { return settings.getThemeColors(); });
  if (!colors) {
    consoleLine("🎨 Main Boot: NO Dynamic API Theme found in storage. Booting with STATIC Default Colors!");
    ZelmarTheme::buildThemes();
  } else {
    consoleLine("🎨 Main Boot: FOUND Dynamic Theme from API cache! Injecting now...");
    ZelmarTheme::setDynamicTheme(colors);
  }
}

// What the window shows instead of the app when start-up cannot go on.
void showFailure(Gtk::Bin& view, const std::string& message) {
  consoleLine("Start-up failed: " + message);
  if (view.get_child()) view.remove();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("startUpFailure");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_margin_start(32);
  box->set_margin_end(32);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<b>Corvane POS cannot start</b>");
  auto* text = Gtk::make_managed<Gtk::Label>(message);
  text->set_name("startUpFailureText");
  text->set_line_wrap(true);
  text->set_max_width_chars(60);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_selectable(true);
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  view.add(*box);
  box->show_all();
}

}  // namespace

StartUpServices StartUpServices::product() {
  StartUpServices s;
  s.store = &KvStore::shared();
  s.token = &SessionToken::shared();
  s.settings = &appStoragePref();
  s.quarn = &Quarn();
  s.trackNetwork = [] { return initiateNetworkTracking(); };
  s.openDefaultContainer = [] { return AppStoragePref::openDefaultContainer(); };
  s.initSettings = [](AppStoragePref& settings) -> Task<void> { co_await settings.init(); };
  s.initCookies = [] { return PosCookies::cookie().initCookies(); };
  return s;
}

std::string boxFailureMessage(const std::exception_ptr& error, const std::string& directory) {
  std::string lockFile = directory + "/" + "mybox.lock";
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    // A lock that is taken gives EAGAIN (or EACCES on some systems) from the lock call.
    std::string what = e.what();
    bool atLock = what.find("Cannot lock") != std::string::npos;
    if (atLock &&
        (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::permission_denied)) {
      return "Another instance of Corvane POS is running and holds the record store (" + lockFile +
             " is locked). Close the other instance, then start again.";
    }
    return "The record store in " + directory + " cannot be opened: " + what +
           ". Check that its files can be read, then start again.";
  } catch (const std::exception& e) {
    return "The record store in " + directory + " cannot be opened: " + e.what() +
           ". Check that its files can be read, then start again.";
  } catch (...) {
    return "The record store in " + directory + " cannot be opened.";
  }
}

std::optional<std::string> tailRepairNotice(const std::optional<TailRepair>& repair) {
  // A frame cut short is what a stopped write leaves; anything more may have taken records.
  if (!repair || repair->tornLastFrame) return std::nullopt;
  std::string what = "The record store was damaged: " + std::to_string(repair->bytes) +
                     " bytes from offset " + std::to_string(repair->offset);
  if (repair->keptIn.empty()) return what + " were cut off and could not be kept. Selling goes on.";
  return what + " were set aside in " + repair->keptIn + ". Selling goes on.";
}

namespace {

Task<void> decodeStoredCatalogue() { co_await settle(QuarnManager::db().getHomeCatalogue()); }

// viewAlive: the steps stop (TaskCancelled) once the window closed during start-up, instead of
// touching the destroyed view. step names the one under way, for the failure's notice.
Task<AddProviders*> startUpSteps(Gtk::Bin& view, StartUpServices& services, std::string& step,
                                 [[maybe_unused]] Guard viewAlive) {
  // The splash picture decodes on a worker while the steps below wait on the session bus and
  // the disk, so the splash is built with it and its first frame shows it.
  Task<Glib::RefPtr<Gdk::Pixbuf>> splashPicture = decodePictureFile(splashPictureFile());
  requestWindowState();
  step = "Checking the network connection";
  co_await services.trackNetwork();
  step = "Opening the settings";
  co_await services.openDefaultContainer();
  // A settings object of its own, over the same containers as the one the run reads.
  AppStoragePref opening(*services.store, *services.token);
  co_await services.initSettings(opening);
  step = "Opening the record store";
  co_await services.quarn->initVantle();
  auto [box, boxFailure] = co_await settle(services.quarn->openBox(kBoxName));
  if (boxFailure) {
    showFailure(view, boxFailureMessage(boxFailure, services.quarn->homeDirectory().value_or("")));
    co_return nullptr;
  }
  setAppBox(*box);
  // The stored catalogue is decoded now, on a worker, while the splash shows: the selling page
  // opens from that copy. A failure is the page's to report when it reads the catalogue.
  if (services.settings->isLoggedIn()) spawn(decodeStoredCatalogue());
  std::optional<std::string> repairNotice = tailRepairNotice((*box)->tailRepair());
  spawn(services.initCookies());
  step = "Applying the theme";
  measureTheView(view);
  applyStoredTheme(*services.settings);
  step = "Building the window";
  auto* root = new AddProviders(view, *services.settings, std::move(splashPicture));
  if (repairNotice) AlertMessage::showUntilClosed(NoticeKind::Warning, *repairNotice);
  co_return root;
}

Task<AddProviders*> runStartUp(Gtk::Bin& view, StartUpServices services, Guard viewAlive) {
  std::string step;
  auto [root, failure] = co_await settle(startUpSteps(view, services, step, viewAlive));
  if (!failure) co_return *root;
  showFailure(view, step + " failed: " + exceptionMessage(failure, "an unknown error"));
  co_return nullptr;
}

}  // namespace

Task<AddProviders*> startUp(Gtk::Bin& view, StartUpServices services) {
  // The view's destroy handler holds the only owner of the token.
  auto* token = new std::shared_ptr<char>(std::make_shared<char>());
  Guard viewAlive{std::weak_ptr<void>(*token)};
  g_signal_connect_data(
      view.gobj(), "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<std::shared_ptr<char>*>(data)->reset(); }),
      token, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<char>*>(data); },
      GConnectFlags(0));
  return runStartUp(view, std::move(services), viewAlive);
}

}  // namespace till
