// Start-up and the app root on real widgets, real settings files and a real box in a
// temporary documents folder. The slow parts are fakes: the network (a scripted monitor and
// resolver, on the fake clock) and the secret store (the token step is left out).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AppConfiguration/app_root.h"
#include "AppConfiguration/app_start_up.h"
#include "AppConstants/route_names.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "helper/alert_message.h"
#include "helper/network_listener.h"
#include "helper/theme_style.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/connectivity/connectivity.h"
#include "platform/kvstore/kv_store.h"
#include "platform/plugins/engine_binding.h"
#include "platform/secrets/session_token.h"
#include "quarn/quarn.h"
#include "support/console_capture.h"
#include "support/fake_monitor.h"
#include "support/fake_resolver.h"
#include "support/file_size_limit.h"
#include "support/process_state.h"
#include "support/ui_harness.h"

using namespace till;
namespace fs = std::filesystem;

namespace {

class FakeWindowPlugin final : public WindowPlugin {
 public:
  void setMinimumSize(int width, int height) override {
    calls.push_back("minimum " + std::to_string(width) + "x" + std::to_string(height));
  }
  void setFullScreen(bool fullScreen) override { calls.push_back(fullScreen ? "full screen" : "windowed"); }
  std::vector<std::string> calls;
};

class FakeRegistry final : public PluginRegistry {
 public:
  std::unique_ptr<PluginRegistrar> registrarForPlugin(std::string_view) override { return nullptr; }
  std::shared_ptr<Plugin> plugin(std::string_view name) const override {
    return name == kWindowPluginName ? window : nullptr;
  }
  std::shared_ptr<FakeWindowPlugin> window = std::make_shared<FakeWindowPlugin>();
};

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::initGtk()) GTEST_SKIP() << "no display";
    test::resetProcessState();
    clock = std::make_shared<FakeClock>();
    setClock(clock);
    setProbeHosts({"first.test", "second.test"});
    setConnectivityService(std::make_shared<NetworkMonitorConnectivity>(monitor.get()));
    resolver.answer("first.test", {"192.0.2.1"});

    windowHolder = std::make_unique<test::TestWindow>(800, 660);
    viewHolder = std::make_unique<Gtk::EventBox>();
    window().window().add(view());
    view().show();
    EngineHost host;
    host.view = GTK_WIDGET(view().gobj());
    host.registry = &registry;
    bindEngineHost(host);
  }

  void TearDown() override {
    if (!clock) return;
    root.reset();
    viewHolder.reset();
    windowHolder.reset();
    if (auto box = appBox()) test::await(box->close());
    setAppBox(nullptr);
    test::resetProcessState();
    bindEngineHost(EngineHost{});
  }

  test::TestWindow& window() { return *windowHolder; }
  Gtk::EventBox& view() { return *viewHolder; }

  StartUpServices services() {
    StartUpServices s;
    s.store = &store;
    s.token = &token;
    s.settings = &settings;
    s.quarn = &quarn;
    s.trackNetwork = [] { return initiateNetworkTracking(); };
    s.openDefaultContainer = [this] {
      steps.push_back("default container");
      return store.open("appStorage");
    };
    // The two containers as the settings store opens them, without the secret store.
    s.initSettings = [this](AppStoragePref&) -> Task<void> {
      steps.push_back("settings");
      co_await store.open("customerStorage");
      co_await store.open("configurationStorage");
    };
    s.initCookies = [this] {
      steps.push_back("cookies");
      return cookies.task();
    };
    return s;
  }

  // Runs start-up to its end and keeps the root.
  AddProviders* start() {
    window().showAndFocus();
    Task<AddProviders*> started = startUp(view(), services());
    root.reset(test::await(started));
    return root.get();
  }

  std::string documents(const std::string& name) const { return sandbox.documents() + "/" + name; }
  void storeFile(const std::string& container, const std::string& json) {
    test::writeFile(documents(container + ".gs"), json);
  }
  int linesContaining(const std::string& text) const {
    int n = 0;
    for (const auto& l : console.lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  std::string failureText() {
    Gtk::Widget* text = test::findByName(view(), "startUpFailureText");
    return text ? test::textOf(*text) : std::string();
  }

  test::DocumentsSandbox sandbox;
  test::FakeResolver resolver;
  test::FakeMonitor monitor;
  std::shared_ptr<FakeClock> clock;
  test::ConsoleCapture console;
  std::vector<std::string> steps;
  FakeRegistry registry;
  // Made once GTK is up.
  std::unique_ptr<test::TestWindow> windowHolder;
  std::unique_ptr<Gtk::EventBox> viewHolder;
  KvStore store;
  SessionToken token;
  AppStoragePref settings{store, token};
  QuarnImpl quarn;
  Completer<void> cookies;  // never completes: start-up does not wait for the jar
  std::unique_ptr<AddProviders> root;
};

TEST_F(StartUpTest, StepsRunInOrderAndTheFirstPageAppears) {
  window().showAndFocus();
  resolver.hold("first.test");
  Task<AddProviders*> started = startUp(view(), services());
  runPendingWork();

  // The window requests went out at once; nothing else happens while the probe runs.
  EXPECT_EQ(registry.window->calls, (std::vector<std::string>{"minimum 500x500", "windowed"}));
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(store.container("customerStorage").isOpen());
  EXPECT_FALSE(started.done());

  resolver.release("first.test", {"192.0.2.1"});
  root.reset(test::await(started));
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(GlobalData::internetAvailable);
  EXPECT_EQ(steps, (std::vector<std::string>{"default container", "settings", "cookies"}));

  // The box is in the documents folder and in appBox; the settings files beside it.
  ASSERT_NE(appBox(), nullptr);
  EXPECT_TRUE(quarn.isBoxOpen("mybox"));
  for (const char* file :
       {"mybox.quarn", "mybox.lock", "appStorage.gs", "customerStorage.gs", "configurationStorage.gs"}) {
    EXPECT_TRUE(fs::exists(documents(file))) << file;
  }
  EXPECT_EQ(linesContaining(
                "🎨 Main Boot: NO Dynamic API Theme found in storage. Booting with STATIC Default Colors!"),
            1);

  // The first page shows in the view, the only entry of the root navigator.
  Navigator& navigator = root->app().navigator();
  EXPECT_EQ(navigator.depth(), 1u);
  EXPECT_EQ(navigatorKey().currentState(), &navigator);
  ASSERT_NE(navigator.topWidget(), nullptr);
  ASSERT_TRUE(test::runUntil([&] { return test::isShown(*navigator.topWidget()); }));
  EXPECT_EQ(navigator.topRouteName(), routes::kSplashScreen);
}

TEST_F(StartUpTest, OfflineWhenTheMonitorSeesNoNetwork) {
  monitor.setAvailable(false);
  ASSERT_NE(start(), nullptr);
  EXPECT_FALSE(GlobalData::internetAvailable);
  EXPECT_EQ(resolver.lookups("first.test"), 0);
}

TEST_F(StartUpTest, StoredColoursAreApplied) {
  storeFile("customerStorage",
            R"({"theme_colors_storage": "{\"primary\":\"#1E88E5\",\"secondary\":\"#00AA00\"}"})");
  ASSERT_NE(start(), nullptr);
  EXPECT_EQ(linesContaining("🎨 Main Boot: FOUND Dynamic Theme from API cache! Injecting now..."), 1);
  EXPECT_EQ(ZelmarTheme::colorPrimary.argb, 0xFF1E88E5u);
  EXPECT_EQ(ZelmarTheme::colorAccent.argb, 0xFF00AA00u);
}

// Settings start-up cannot read count as absent: one line each, the stored text untouched.
TEST_F(StartUpTest, UnreadableThemeSettingsGiveOneLineAndTheBuiltInTheme) {
  storeFile("customerStorage",
            R"({"theme_colors_storage": "not a colour record", "posConnectStatus": true})");
  storeFile("configurationStorage", R"({"currentTheme": 5})");
  ASSERT_NE(start(), nullptr);

  EXPECT_EQ(linesContaining("Start-up: the stored theme colours cannot be read"), 1);
  EXPECT_EQ(linesContaining("Start-up: the stored theme mode cannot be read"), 1);
  EXPECT_EQ(linesContaining("NO Dynamic API Theme"), 1);
  EXPECT_EQ(ZelmarTheme::colorPrimary.argb, 0xFFFF7043u);
  EXPECT_EQ(root->app().themeMode(), ThemeMode::light);
  EXPECT_EQ(store.container("customerStorage").read("theme_colors_storage"), "not a colour record");
  EXPECT_EQ(store.container("configurationStorage").read("currentTheme"), 5);
  ASSERT_NE(root->app().navigator().topWidget(), nullptr);
}

TEST_F(StartUpTest, ALockedBoxShowsAClearMessage) {
  // Another instance: a second engine holds "mybox.lock" in the same folder.
  QuarnImpl other;
  other.init(sandbox.documents());
  auto held = test::await(other.openBox("MyBox"));

  window().showAndFocus();
  Task<AddProviders*> started = startUp(view(), services());
  EXPECT_EQ(test::await(started), nullptr);
  EXPECT_EQ(appBox(), nullptr);
  std::string text = failureText();
  EXPECT_NE(text.find("Another instance of Corvane POS is running"), std::string::npos) << text;
  EXPECT_NE(text.find(documents("mybox.lock")), std::string::npos) << text;
  ASSERT_TRUE(test::runUntil([&] { return test::isShown(*test::findByName(view(), "startUpFailure")); }));
  EXPECT_EQ(linesContaining("Start-up failed: Another instance"), 1);
  // The other instance's box is untouched.
  test::await(held->put("still", 1));
  test::await(held->close());
}

TEST_F(StartUpTest, AnUnreadableDataFileShowsAClearMessage) {
  fs::create_directory(documents("mybox.quarn"));
  window().showAndFocus();
  EXPECT_EQ(test::await(startUp(view(), services())), nullptr);
  std::string text = failureText();
  EXPECT_NE(text.find("The record store in " + sandbox.documents() + " cannot be opened"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Another instance"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_directory(documents("mybox.quarn")));
}

// A box whose file lost more than a torn last frame opens, and the cashier is told where the
// cut bytes are; a torn last frame alone (a stopped write) is repaired without a notice.
TEST_F(StartUpTest, ADamagedBoxFileOpensWithANoticeOfWhatWasSetAside) {
  std::string good, damaged;
  {
    QuarnImpl writer;
    writer.init(sandbox.documents());
    auto box = test::await(writer.openBox("MyBox"));
    test::await(box->put("/cart_box_name", QuarnValue("[]")));
    good = test::readFile(documents("mybox.quarn"));
    test::await(box->put("/get_offline_orders", QuarnValue("[{\"id\":1}]")));
    test::await(box->close());
  }
  damaged = test::readFile(documents("mybox.quarn"));
  damaged[good.size() + 8] ^= 0x10;  // inside the second frame, under its checksum
  test::writeFile(documents("mybox.quarn"), damaged);

  ASSERT_NE(start(), nullptr);
  ASSERT_NE(appBox(), nullptr);
  EXPECT_EQ(*appBox()->get("/cart_box_name"), QuarnValue("[]"));
  EXPECT_TRUE(appBox()->get("/get_offline_orders")->isNull());
  const auto& repair = appBox()->tailRepair();
  ASSERT_TRUE(repair);
  std::vector<std::string> shown;
  for (Gtk::Widget* band : AlertMessage::liveNotices()) {
    if (auto* text = dynamic_cast<Gtk::Label*>(test::findByName(*band, "noticeText")))
      shown.push_back(text->get_text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "The record store was damaged: " + std::to_string(damaged.size() - good.size()) +
                       " bytes from offset " + std::to_string(good.size()) + " were set aside in " +
                       repair->keptIn + ". Selling goes on."}));
  EXPECT_EQ(test::readFile(repair->keptIn), damaged.substr(good.size()));
  // It outlasts the splash: it goes only when the cashier closes it.
  clock->advance(Millis(10000));
  runPendingWork();
  std::vector<Gtk::Widget*> live = AlertMessage::liveNotices();
  ASSERT_EQ(live.size(), 1u);
  Gtk::Widget* close = test::findByName(*live[0], "noticeClose");
  ASSERT_NE(close, nullptr);
  test::click(*close);
  test::settle();
  clock->advance(Millis(300));
  runPendingWork();
  EXPECT_TRUE(AlertMessage::liveNotices().empty());

  // Only a frame cut short: the same repair, no notice.
  TailRepair torn = *repair;
  torn.tornLastFrame = true;
  EXPECT_FALSE(tailRepairNotice(torn));
  EXPECT_FALSE(tailRepairNotice(std::nullopt));
  torn.tornLastFrame = false;
  torn.keptIn.clear();
  EXPECT_EQ(tailRepairNotice(torn), "The record store was damaged: " + std::to_string(torn.bytes) +
                                        " bytes from offset " + std::to_string(torn.offset) +
                                        " were cut off and could not be kept. Selling goes on.");
}

TEST_F(StartUpTest, AFailedSettingsStepIsShownToo) {
  auto s = services();
  s.initSettings = [](AppStoragePref&) -> Task<void> {
    throw std::runtime_error("customerStorage.gs: permission denied");
    co_return;
  };
  window().showAndFocus();
  EXPECT_EQ(test::await(startUp(view(), std::move(s))), nullptr);
  EXPECT_EQ(failureText(), "Opening the settings failed: customerStorage.gs: permission denied");
  EXPECT_FALSE(fs::exists(documents("mybox.quarn"))) << "no later step ran";
}

// ---- the root's start, on settings already open

class RootTest : public StartUpTest {
 protected:
  void open() {
    test::await(store.open("customerStorage"));
    test::await(store.open("configurationStorage"));
  }
  KvContainer& device() { return store.container("configurationStorage"); }
  void makeRoot() {
    root = std::make_unique<AddProviders>(view(), settings);
    window().showAndFocus();
  }
  // The settings read afresh from the stored files, as the next start reads them.
  struct FreshSettings {
    FreshSettings() {
      test::await(store.open("customerStorage"));
      test::await(store.open("configurationStorage"));
      settings = std::make_unique<AppStoragePref>(store, token);
    }
    KvStore store;
    SessionToken token;
    std::unique_ptr<AppStoragePref> settings;
  };
};

TEST_F(RootTest, ThemeModeFromTheStoredText) {
  struct Case {
    std::optional<std::string> stored;
    ThemeMode mode;
  };
  for (const Case& c : std::vector<Case>{{"dark", ThemeMode::dark},
                                         {"Dark", ThemeMode::light},
                                         {"", ThemeMode::light},
                                         {"light", ThemeMode::light},
                                         {std::nullopt, ThemeMode::light}}) {
    storeFile("configurationStorage",
              c.stored ? R"({"currentTheme": ")" + *c.stored + R"("})" : std::string("{}"));
    FreshSettings fresh;
    {
      AddProviders made(view(), *fresh.settings);
      EXPECT_EQ(made.app().themeMode(), c.mode) << c.stored.value_or("(none)");
      EXPECT_EQ(isDark(made.app().host().overlay()), c.mode == ThemeMode::dark);
    }
    view().remove();
  }
}

TEST_F(RootTest, PrintFormatIsNeverSunmiAfterAStart) {
  using Json = nlohmann::ordered_json;
  struct Case {
    std::string stored;  // the device container's file
    Json after;          // "printFormat" after the start (null: absent)
  };
  const std::vector<Case> cases = {
      {R"({"printFormat": "Sunmi Printer"})", "A4 Page"},
      {R"({"printFormat": "Bluetooth Printer"})", "Bluetooth Printer"},
      {R"({"printFormat": "Letter"})", "Letter"},
      {R"({"printFormat": "sunmi printer"})", "sunmi printer"},
      {R"({"sunmiSupported": true})", "A4 Page"},
      {R"({"printFormat": "", "sunmiSupported": true})", ""},
      {R"({})", nullptr},
      // Unreadable: counts as absent, and is left as it is unless it must become "A4 Page".
      {R"({"printFormat": 7})", 7},
      {R"({"printFormat": 7, "sunmiSupported": true})", "A4 Page"},
  };
  for (const Case& c : cases) {
    storeFile("configurationStorage", c.stored);
    FreshSettings fresh;
    {
      AddProviders made(view(), *fresh.settings);
      EXPECT_EQ(fresh.store.container("configurationStorage").read("printFormat"), c.after) << c.stored;
      EXPECT_EQ(fresh.store.container("configurationStorage").read("sunmiSupported"), false) << c.stored;
    }
    view().remove();
  }
  EXPECT_EQ(linesContaining("print format cannot be read"), 2);
}

TEST_F(RootTest, ConnectFlagIsWrittenOnlyWhenNotTrue) {
  open();
  makeRoot();
  EXPECT_EQ(linesContaining("set posConnectStatus: true"), 1);
  EXPECT_EQ(store.container("customerStorage").read("posConnectStatus"), true);
  root.reset();
  view().remove();
  console.clear();
  makeRoot();
  EXPECT_EQ(linesContaining("posConnectStatus"), 0);
}

TEST_F(RootTest, ThemeToggleFromAViewBelowStoresEachMode) {
  open();
  makeRoot();
  MyApp& app = root->app();
  ASSERT_NE(app.navigator().topWidget(), nullptr);
  Gtk::Widget& page = *app.navigator().topWidget();
  EXPECT_TRUE(ZelmarTheme::dispatch(page));
  EXPECT_EQ(app.themeMode(), ThemeMode::dark);
  EXPECT_EQ(device().read("currentTheme"), "dark");
  EXPECT_TRUE(isDark(page));
  EXPECT_TRUE(ZelmarTheme::dispatch(page));
  EXPECT_EQ(app.themeMode(), ThemeMode::light);
  EXPECT_EQ(device().read("currentTheme"), "light");
  EXPECT_FALSE(isDark(page));

  Gtk::Label outside;
  EXPECT_FALSE(ZelmarTheme::dispatch(outside)) << "nothing above it answers";
}

TEST_F(RootTest, NewServerColoursRestyleTheRoot) {
  open();
  makeRoot();
  int before = ZelmarTheme::themeNotifier().value();
  ZelmarTheme::setDynamicTheme(ThemeColors{"#1E88E5", std::nullopt, std::nullopt});
  EXPECT_EQ(ZelmarTheme::themeNotifier().value(), before + 1);
  // The page's brand-coloured text now carries the server's primary colour (made readable as
  // text on the light theme's layers: still the server's blue, only deeper).
  Gtk::Label probe;
  probe.get_style_context()->add_class("primary-text");
  auto* page = dynamic_cast<Gtk::Container*>(root->app().navigator().topWidget());
  ASSERT_NE(page, nullptr);
  page->add(probe);
  probe.show();
  test::settle();
  Gdk::RGBA color = probe.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  Color expected = readableOn(Color{0xFF1E88E5}, AppColors::lightContainerColor, kTextContrast);
  EXPECT_EQ(static_cast<int>(color.get_red() * 255 + 0.5), expected.red());
  EXPECT_EQ(static_cast<int>(color.get_blue() * 255 + 0.5), expected.blue());
  EXPECT_GT(expected.blue(), expected.red() + 100);
  page->remove(probe);
}

// Disk full or a file-size limit: one error notice with the reason, and the change is
// written at the next one once writing works again.
TEST_F(RootTest, ASettingsWriteThatFailsShowsOneNoticeWithTheReason) {
  open();
  makeRoot();
  test::settle();
  ASSERT_TRUE(AlertMessage::liveNotices().empty());
  test::FileSizeLimit limit;
  ASSERT_NO_FATAL_FAILURE(limit.set(8));  // every settings file is longer: the write fails with EFBIG
  settings.setUserId("41");
  test::settle();
  settings.setUserId("42");
  test::settle();
  limit.lift();

  std::vector<Gtk::Widget*> notices = AlertMessage::liveNotices();
  ASSERT_EQ(notices.size(), 1u);
  Gtk::Widget* label = test::findByName(*notices[0], "noticeText");
  ASSERT_NE(label, nullptr);
  std::string text = test::textOf(*label);
  EXPECT_EQ(text.rfind("The settings could not be saved: ", 0), 0u) << text;
  EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
  EXPECT_EQ(test::readFile(documents("customerStorage.gs")).find("\"42\""), std::string::npos);
  settings.setIsLoggedIn();
  test::settle();
  EXPECT_NE(test::readFile(documents("customerStorage.gs")).find(R"("userId":"42")"), std::string::npos);
  // The notice stays after the save that worked, until it is closed.
  clock->advance(Millis(5000));
  runPendingWork();
  ASSERT_EQ(AlertMessage::liveNotices().size(), 1u);
  test::click(*test::findByName(*AlertMessage::liveNotices()[0], "noticeClose"));
  clock->advance(Millis(300));
  runPendingWork();
  EXPECT_TRUE(AlertMessage::liveNotices().empty());
}

// A change made just before the window closes is in the file, without another loop turn.
TEST_F(RootTest, SettingsReachTheirFilesWhenTheWindowCloses) {
  open();
  auto* closing = new Gtk::Window();
  auto* bin = Gtk::make_managed<Gtk::EventBox>();
  closing->add(*bin);
  closing->show_all();
  auto made = std::make_unique<AddProviders>(*bin, settings);
  test::settle();
  made->app().toggleTheme();
  ASSERT_TRUE(device().flushScheduled());
  delete closing;  // the window's close destroys the view
  EXPECT_FALSE(device().flushScheduled());
  EXPECT_NE(test::readFile(documents("configurationStorage.gs")).find(R"("currentTheme":"dark")"),
            std::string::npos)
      << test::readFile(documents("configurationStorage.gs"));
  EXPECT_FALSE(navigatorKey().mounted());
  // The process would end here; the root is left as it is, its window gone.
  (void)made.release();
}

}  // namespace

// Closing the window while start-up still waits: the later steps never touch the gone view.
TEST_F(StartUpTest, AViewDestroyedDuringStartUpEndsItQuietly) {
  Completer<void> network;
  StartUpServices s = services();
  s.trackNetwork = [&network] { return network.task(); };
  window().showAndFocus();
  Task<AddProviders*> started = startUp(view(), std::move(s));
  viewHolder.reset();
  network.complete();
  ASSERT_TRUE(started.done());
  EXPECT_THROW(started.result(), TaskCancelled);
  EXPECT_TRUE(steps.empty());
}
