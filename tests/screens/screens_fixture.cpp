/*
 * Runs whole pages of the application in a test window against a fake store. A process-wide Suite,
 * opened once before the tests, holds the sandbox folder, the asset pictures, the plug-in registry
 * and the engine host. On top of it prepare() resets the stored state and starts a fresh store,
 * start() builds a window, a provider scope and a navigator and pushes a route, and finish() takes
 * all of it down again. The fake plug-ins record what they are asked and answer later through the
 * loop. If no display is available the Suite stays unopened and prepare() skips the test.
 */
#include "screens_fixture.h"

#include <gdkmm/pixbuf.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "AppConfiguration/app_providers.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "helper/Navigator_route.h"
#include "helper/alert_message.h"
#include "helper/pos_cookies_manager.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/kvstore/kv_store.h"
#include "platform/paths.h"
#include "platform/plugins/engine_binding.h"
#include "quarn/quarn.h"
#include "support/process_state.h"
#include "support/test_env.h"

namespace till::test {
namespace {

// The plug-in registry the shell would hand over.
class FakeRegistry : public PluginRegistry {
 public:
  std::unique_ptr<PluginRegistrar> registrarForPlugin(std::string_view) override { return nullptr; }
  // An unknown name gives null, so a test can take a plug-in away with setPlugin(name, nullptr).
  std::shared_ptr<Plugin> plugin(std::string_view name) const override {
    auto it = plugins.find(std::string(name));
    return it == plugins.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<Plugin>> plugins;
};

struct Suite {
  std::unique_ptr<DocumentsSandbox> sandbox;
  TempDir assets;
  std::string screenshots;
  FakeRegistry registry;
  std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
  std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
  EngineHost host;
  // Set as the last step of the set-up, so it is true only when everything before it has
  // succeeded.
  bool opened = false;
};

// Created on first use and never deleted, so the references handed out stay valid until the
// process ends.
Suite& suite() {
  static auto* s = new Suite();
  return *s;
}

// Pictures for the asset names the screens use: the project's own where it has them, else a
// plain drawn stand-in (the application's pictures are not part of these tests).
void makeAssets(const std::string& folder) {
  std::filesystem::create_directories(folder + "/assets/images");
  const char* names[] = {
      "splash_screen2.png", "logo.png", "loginbackground.png", "placeholder_icon.png", "user-circle.png",
      "new_sale_icon.png", "hold_icon.png", "order_icon.png", "more_icon.png", "printer.png", "cashier.png",
      "user-group.png", "reset.png", "moon.png", "logout_icon.png", "emptyIcon.png", "emptyIconDark.png",
      "add_user_icon.png", "delete_icon.png", "search_icon.png",
      // checkout
      "check.png", "cash.png", "card.png", "payuu.png", "paypal.png", "stripee.png", "goggle.png",
      "wallet_icon.png", "qr_icon.png", "till_icon.png", "note_icon.png", "bag_icon.png",
      // selling
      "bar_code_icon.png", "product_icon.png", "category_icon.png", "configurable_icon.png", "scale_icon.png",
      "placeholder.png"};
  std::string project = fixture("../../assets/images/");
  for (const char* name : names) {
    std::string target = folder + "/assets/images/" + name;
    // copy_file fails on a target that exists, so the folder has to be a fresh one.
    if (std::filesystem::exists(project + name)) {
      std::filesystem::copy_file(project + name, target);
      continue;
    }
    bool big = std::string(name) == "splash_screen2.png" || std::string(name) == "loginbackground.png";
    int w = big ? 360 : 48, h = big ? 640 : 48;
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, w, h);
    // The fill value is RGBA: an opaque colour for the two full-size pictures, full transparency
    // for the icons.
    pixbuf->fill(big ? 0xFF7043FF : 0x00000000);
    // A filled disc: a one-colour icon the screens can tint.
    if (!big) {
      guint8* pixels = pixbuf->get_pixels();
      // Rows may be padded, so a row is found by the stride and not by w * 4.
      int stride = pixbuf->get_rowstride();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int dx = x - w / 2, dy = y - h / 2;
          // With w = 48 the radius is 48 / 2 - 4 = 20 around (24, 24), which leaves a transparent
          // margin at the edges.
          if (dx * dx + dy * dy <= (w / 2 - 4) * (w / 2 - 4)) {
            guint8* p = pixels + y * stride + x * 4;
            p[0] = p[1] = p[2] = 40;
            p[3] = 255;
          }
        }
      }
    }
    pixbuf->save(target, "png");
  }
  // The invoice fonts, from where scripts/setup keeps them.
  const std::string fonts = fixture("../../.deps/fonts");
  // Where the fonts have not been set up, the folder is left out and the set-up goes on.
  if (std::filesystem::exists(fonts)) {
    std::filesystem::create_directories(folder + "/lib");
    std::filesystem::copy(fonts, folder + "/lib/fonts", std::filesystem::copy_options::recursive);
  }
}

class ScreensEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Without a display the Suite stays unopened, which turns each test into a skip and not a
    // failure.
    if (!initGtk()) return;
    auto& s = suite();
    s.sandbox = std::make_unique<DocumentsSandbox>();
    makeAssets(s.assets.path());
    // In the build tree unless a folder is asked for: the pictures are for looking at, not for the
    // repository.
    const char* out = std::getenv("TILL_SCREENSHOTS");
    s.screenshots = out ? out : TILL_SCREENSHOT_DIR;
    std::filesystem::create_directories(s.screenshots);
    s.registry.plugins[std::string(kFileChooserPluginName)] = s.chooser;
    s.registry.plugins[std::string(kUrlOpenerPluginName)] = s.opener;
    // The host keeps a pointer to the registry, so what setPlugin() changes later is seen through
    // it without binding again.
    s.host.registry = &s.registry;
    s.host.assetsPath = s.assets.path();
    bindEngineHost(s.host);

    // Each of these is awaited to its end before the next begins: the storage is initialised
    // before MyBox is opened, and prepare() relies on all of them.
    await(appStoragePref().init());
    await(Quarn().initVantle());
    setAppBox(await(Quarn().openBox("MyBox")));
    await(PosCookies::cookie().initCookies());
    s.opened = true;
  }
  void TearDown() override {
    // With no display nothing was opened, so there is nothing to flush.
    if (!suite().opened) return;
    KvStore::shared().flushPending();
    runPendingWork();
  }
};

// The initialiser runs before main(), so the environment is known when the tests start. The
// variable exists only for that effect, and googletest takes ownership of the object.
const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new ScreensEnvironment);
  return true;
}();

}  // namespace

void FakeFileChooser::openFile(const OpenFileOptions& options, Done done) {
  asked.push_back(options);
  answer(std::move(done));
}

void FakeFileChooser::saveFile(const SaveFileOptions& options, Done done) {
  askedToSave.push_back(options);
  answer(std::move(done));
}

// Takes the next prepared answer from the queue; with an empty queue the caller gets no path. The
// result is posted, so done runs only after openFile() or saveFile() has returned.
void FakeFileChooser::answer(Done done) {
  std::optional<std::string> path;
  if (!answers.empty()) {
    path = answers.front();
    answers.pop_front();
  }
  post([done, path] { done(path); });
}

void FakeUrlOpener::openUrl(const std::string& url, Done done) {
  opened.push_back(url);
  // Read at the time of the call, so changing canOpen afterwards does not alter an answer already
  // on its way.
  bool ok = canOpen;
  post([done, ok] { done(UrlOpenOutcome{ok, ok ? "" : "no handler"}); });
}

FakeFileChooser& fileChooser() { return *suite().chooser; }
const std::string& assetsFolder() { return suite().assets.path(); }

// A null plug-in removes the name from the registry. The change lasts until the next prepare(),
// which puts back the standard two.
void setPlugin(std::string_view name, std::shared_ptr<Plugin> plugin) {
  auto& plugins = suite().registry.plugins;
  if (plugin) {
    plugins[std::string(name)] = std::move(plugin);
  } else {
    plugins.erase(std::string(name));
  }
}
FakeUrlOpener& urlOpener() { return *suite().opener; }
const std::string& documentsFolder() { return suite().sandbox->documents(); }

void writeInstallation(const std::string& storeUrl, const std::string& userName,
                       const std::string& password) {
  std::string dir = installationConfigDirectory();
  std::filesystem::create_directories(dir);
  nlohmann::ordered_json settings{{"storeUrl", storeUrl}, {"userName", userName}, {"password", password}};
  writeFile(dir + "/installation.json", settings.dump());
}

// Builds the three dot-separated parts of a token. The last part is the same whatever the claims
// are, so the result suits only code that reads the claims without checking the signature.
std::string makeToken(const nlohmann::ordered_json& claims) {
  return till::test::base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
         till::test::base64Url(claims.dump()) + ".c2lnbmF0dXJl";
}

void ScreensTest::prepare() {
  if (!initGtk() || !suite().opened) GTEST_SKIP() << "no display";
  console.clear();
  resetProcessState();
  // Set after the process state has been reset, so the reset cannot replace the new clock.
  clock = std::make_shared<FakeClock>();
  setClock(clock);

  // A signed-out device with the built-in theme, as after a first start.
  KvStore::shared().container("customerStorage").erase();
  KvStore::shared().container("configurationStorage").erase();
  await(appStoragePref().logoutUser());
  appStoragePref().setConnectPos();
  GlobalData::internetAvailable = true;
  await(appBox()->clear());
  // A plug-in that an earlier test added or removed does not carry over. The chooser and the
  // opener are the same objects for all tests, so their records and settings have to be emptied as
  // well.
  suite().registry.plugins.clear();
  setPlugin(kFileChooserPluginName, suite().chooser);
  setPlugin(kUrlOpenerPluginName, suite().opener);
  fileChooser().answers.clear();
  fileChooser().asked.clear();
  fileChooser().askedToSave.clear();
  urlOpener().opened.clear();
  urlOpener().canOpen = true;

  store = std::make_unique<fake_store::FakeStore>(
      fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath()));
  // The demo store has the opening-cash prompt on, and a dashboard shows it as soon as the
  // catalogue's configuration load stores that: scenes that want it turn it on.
  store->data()["config"]["apif_script"]["opening_drawer_enable"] = "disabled";
  // The store listens before its address is asked for and written into the installation file that
  // points the application to it.
  store->listen();
  writeInstallation(store->storeUrl());
}

// For tests that loop over rows: the first call only notes that a row has begun, and each later
// one takes the old row down and prepares again. A derived class's own prepare() runs each time
// too. The theme chosen with setDark() is kept across rows.
void ScreensTest::newRow() {
  if (rowStarted_) {
    finish();
    prepare();
  }
  rowStarted_ = true;
}

void ScreensTest::finish() {
  // The navigator goes first because it was built on references to the overlay host and the
  // provider scope.
  navigator.reset();
  // Notices run out on the fake clock.
  if (clock) clock->advance(Millis(1200));
  host.reset();
  rootBox.reset();
  appScope.reset();
  window.reset();
  // Work left over from the teardown runs while the store is still there to be reached.
  runPendingWork();
  store.reset();
  resetProcessState();
}

// Takes down only the window and what lives in it. The store, the clock and the saved state stay,
// so a second start() in the same test finds them as the first scene left them.
void ScreensTest::closeScene() {
  navigator.reset();
  host.reset();
  rootBox.reset();
  appScope.reset();
  window.reset();
  runPendingWork();
}

void ScreensTest::useFakeNetwork() {
  net = std::make_shared<FakeConnectivity>();
  setConnectivityService(net);
  // Both probe names belong to the machine itself, so no probe depends on an outside network.
  setProbeHosts({"localhost", "localhost"});
}

void ScreensTest::start(const std::string& routeName, std::any arguments, int width, int height) {
  // A second start in one test: the earlier scene goes first.
  closeScene();
  window = std::make_unique<TestWindow>(width, height);
  rootBox = std::make_unique<Gtk::Box>();
  rootBox->get_style_context()->add_class("till-root");
  window->window().add(*rootBox);
  host = std::make_unique<OverlayHost>(*rootBox);
  // The whole window, as the shell's view gives it, whatever the page asks for.
  host->overlay().set_hexpand(true);
  host->overlay().set_vexpand(true);
  appScope = std::make_unique<ProviderScope>();
  provideAppControllers(*appScope, repositories);
  // Routes are resolved by route(), so overrides and markers also apply to pages the application
  // opens by itself later.
  navigator = std::make_unique<Navigator>(
      *host, *appScope, [this](const RouteSettings& s) { return route(s); }, &navigatorKey());
  // A theme chosen before start() could only be remembered, as there was no root box to style; it
  // is applied here.
  setDark(dark_);
  window->showAndFocus();
  spawn(navigator->push(routeName, std::move(arguments)));
  // Runs once, after the push has begun and before the scene settles, so a test can act on a page
  // that is still loading. It is cleared afterwards and does not fire on the next start().
  if (afterPush) afterPush();
  afterPush = nullptr;
  settle();
}

// An override wins over a marker, and a marker wins over the application's own route.
RoutePage ScreensTest::route(const RouteSettings& settings) {
  const std::string& name = settings.name;
  if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  for (const auto& marker : markers_) {
    if (marker == name) {
      return RoutePage{{}, [name](RouteContext&) -> std::unique_ptr<Gtk::Widget> {
                         auto label = std::make_unique<Gtk::Label>(name);
                         label->set_name("marker");
                         label->show();
                         return label;
                       }};
    }
  }
  return generateRoute(settings);
}

bool ScreensTest::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  return runUntil(pred, limit);
}

void ScreensTest::advance(Millis by) {
  clock->advance(by);
  settle();
}

// Returns copies in the order the store lists them, counted since the last prepare(), which makes
// a new store.
std::vector<fake_store::ReceivedRequest> ScreensTest::requestsTo(const std::string& path) const {
  std::vector<fake_store::ReceivedRequest> out;
  for (const auto& r : store->received()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

std::vector<std::string> ScreensTest::notices() {
  std::vector<std::string> out;
  for (Gtk::Widget* band : AlertMessage::liveNotices()) {
    // A band without a notice text is left out, so the list can be shorter than the number of live
    // bands.
    if (auto* label = findByName(*band, "noticeText")) out.push_back(textOf(*label));
  }
  return out;
}

bool ScreensTest::consoleHas(const std::string& part) const {
  for (const auto& line : console.lines()) {
    // A part of a line is enough. The lines searched go back to the last prepare(), which clears
    // the console.
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

void ScreensTest::setDark(bool dark) {
  dark_ = dark;
  // Before start() there is nothing to style, so only the choice is kept.
  if (!rootBox) return;
  // One style object serves every window of the process and is never deleted.
  static ThemeStyle* style = new ThemeStyle();
  style->apply(*rootBox, dark);
  settle();
}

void ScreensTest::shoot(const std::string& name) {
  // Pending layout and drawing are let through first, so the picture shows the final state.
  settle();
  screenshot(window->window(), screenshotPath(name));
}

std::string ScreensTest::screenshotPath(const std::string& name) const {
  return suite().screenshots + "/" + name + ".png";
}

// Leaves the state of a finished login without going through the login page. The token is issued
// by the running store and the user is the first account of its data, so prepare() must have made
// the store already.
void ScreensTest::signInDirectly() {
  auto& settings = appStoragePref();
  settings.setIsLoggedIn();
  await(settings.setJWTToken(store->issueToken("demo")));
  settings.setUserId("1");
  LoginPageModel user = LoginPageModel::fromJson(store->data()["accounts"][0]["user"]);
  settings.setUserData(user);
}

}  // namespace till::test
