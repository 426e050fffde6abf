#pragma once
// The frame screens under test: one documents sandbox for the suite (settings, record store,
// cookie jar opened once, as start-up does), a fresh loopback store per test named by the
// installation settings, a window with the real overlay host and navigator over the
// product's route table and app-wide controllers (tests swap repositories and pages), the fake clock, fake
// plug-ins for the file chooser and the URL opener, and the console captured.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppConfiguration/app_providers.h"
#include "fake_store.h"
#include "platform/async/clock.h"
#include "platform/connectivity/connectivity.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_host.h"
#include "support/console_capture.h"
#include "support/ui_harness.h"

namespace till::test {

// The shell's file chooser, answering both kinds of question from one queue (nothing
// queued: cancelled).
class FakeFileChooser : public FileChooserPlugin {
 public:
  void openFile(const OpenFileOptions& options, Done done) override;
  void saveFile(const SaveFileOptions& options, Done done) override;
  std::deque<std::optional<std::string>> answers;
  std::vector<OpenFileOptions> asked;
  std::vector<SaveFileOptions> askedToSave;

 private:
  void answer(Done done);
};

// The shell's URL opener: records the addresses; opens them unless told otherwise.
class FakeUrlOpener : public UrlOpenerPlugin {
 public:
  void openUrl(const std::string& url, Done done) override;
  bool canOpen = true;
  std::vector<std::string> opened;
};

// A network state the test sets.
class FakeConnectivity : public ConnectivityService {
 public:
  Task<NetworkState> checkConnectivity() override { co_return state; }
  Stream<NetworkState>& onConnectivityChanged() override { return changes; }
  void change(NetworkState next) {
    state = next;
    changes.add(next);
  }
  NetworkState state{"other"};
  Stream<NetworkState> changes;
};

FakeFileChooser& fileChooser();
FakeUrlOpener& urlOpener();
// Registers a plug-in of the shell for this test (a null one takes it out). The file chooser
// and the URL opener come back at the next scene; any other plug-in is taken out then.
void setPlugin(std::string_view name, std::shared_ptr<Plugin> plugin);

// The documents folder of the suite; the assets folder (pictures, and the invoice fonts when
// scripts/setup fetched them).
const std::string& assetsFolder();
// The documents folder of the suite and the folder of the generated pictures.
const std::string& documentsFolder();

// Writes the installation settings (store address, pre-filled user name and password).
void writeInstallation(const std::string& storeUrl, const std::string& userName = "",
                       const std::string& password = "");

// Builds a JSON Web Token of the claims (the signature is not meaningful).
std::string makeToken(const nlohmann::ordered_json& claims);
std::string base64Url(const std::string& bytes);

class ScreensTest : public ::testing::Test {
 public:
  void SetUp() final { prepare(); }
  void TearDown() final { finish(); }
  // A fresh scene (signed-out device, new loopback store) and its end; suites add their own
  // steps by overriding both, calling these first.
  virtual void prepare();
  virtual void finish();
  // In a table test, at the top of each row: every row after the first starts on a fresh
  // scene.
  void newRow();

  // Starts the navigator with the route, in a window of the size (the window is shown).
  void start(const std::string& route, std::any arguments = {}, int width = 900, int height = 700);
  // Runs between the page's creation and the loop's next turn (its first request is out).
  std::function<void()> afterPush;
  // Replaces the page of a route with a label of the route's name, so tests see where
  // navigation went.
  void markerRoute(const std::string& name) { markers_.push_back(name); }
  // Replaces the page of one route.
  void overrideRoute(const std::string& name, RoutePage page) { overrides_[name] = std::move(page); }

  // The loop until the predicate holds (real time; the fake clock does not move).
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Moves the fake clock in steps, letting the loop work between them.
  void advance(Millis by);
  // Requests the store received for an endpoint.
  std::vector<fake_store::ReceivedRequest> requestsTo(const std::string& path) const;
  std::string topName() const { return navigator ? navigator->topRouteName() : ""; }
  Gtk::Widget* top() const { return navigator ? navigator->topWidget() : nullptr; }
  Gtk::Widget& root() { return window->window(); }
  Gtk::Widget* byName(std::string_view name) { return findByName(root(), name); }
  // Notice texts showing now.
  std::vector<std::string> notices();
  bool consoleHas(const std::string& part) const;
  // Switches the window between the light and the dark theme.
  void setDark(bool dark);
  // Writes a PNG of the window into the suite's screenshot folder.
  void shoot(const std::string& name);
  // Where shoot() puts the picture of that name.
  std::string screenshotPath(const std::string& name) const;
  // Signs the demo cashier in directly: session settings as a sign-in leaves them.
  void signInDirectly();
  // A fresh `net` as the connectivity service, probing this machine; finish() takes it out
  // with the rest of the process-wide state.
  void useFakeNetwork();
  // The navigator, the window and what it holds gone (the navigator first: it leaves its
  // window before that goes), and the loop run.
  void closeScene();

  std::shared_ptr<FakeClock> clock;
  std::unique_ptr<fake_store::FakeStore> store;
  std::unique_ptr<TestWindow> window;
  std::unique_ptr<Gtk::Box> rootBox;
  std::unique_ptr<OverlayHost> host;
  std::unique_ptr<ProviderScope> appScope;
  std::unique_ptr<Navigator> navigator;
  test::ConsoleCapture console;
  std::shared_ptr<FakeConnectivity> net;

  // The app-wide controllers' repositories: the product's unless a test swaps one before
  // start().
  AppRepositories repositories = productRepositories();

 private:
  RoutePage route(const RouteSettings& settings);
  std::vector<std::string> markers_;
  std::map<std::string, RoutePage> overrides_;
  bool dark_ = false;
  bool rowStarted_ = false;
};

}  // namespace till::test
