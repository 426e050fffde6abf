// The session-expired dialog on real widgets under Xvfb, reached through real 401 answers of
// the loopback store: one dialog at a time, its "Logout" ending the session locally.

#include "helper/token_expire_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Database/app_storage.h"
#include "NetworkManger/api_connection.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/ui/navigator.h"
#include "support/console_capture.h"
#include "support/test_env.h"
#include "support/ui_harness.h"

using namespace till;
using namespace till::test;
using namespace std::chrono_literals;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;

namespace {

class SessionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the window and the host stay null; TearDown tests for that
    // before it takes them apart.
    if (!initGtk()) GTEST_SKIP() << "no display";
    store.listen();
    await(PosCookies::cookie().initCookies());
    await(settings.init());
    window = std::make_unique<TestWindow>(600, 400);
    host = std::make_unique<OverlayHost>(window->window());
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // Taken down in reverse order of making: the navigator refers to the host, and the host to the
    // window. The expired-session handler is process-wide, so it is cleared for the next test.
    navigator.reset();
    host.reset();
    window.reset();
    setSessionExpiredHandler({});
  }
  // The root navigator: "/home" and "/login" are pages with a label each.
  void mountRoot(bool withKey) {
    // With withKey the navigator is given the process-wide navigatorKey(), through which the
    // installed dialog looks for the root; without it the same pages exist, but no root is found.
    navigator = std::make_unique<Navigator>(
        *host, app,
        [](const RouteSettings& s) {
          RoutePage page;
          // The name is copied into the builder, since the settings are a reference that need not
          // live until the page is built.
          page.build = [name = s.name](RouteContext&) {
            auto label = std::make_unique<Gtk::Label>(name);
            label->show();
            return label;
          };
          return page;
        },
        withKey ? &navigatorKey() : nullptr);
    spawn(navigator->push("/home"));
    window->showAndFocus();
    settle();
  }
  void answer401() {
    // The HTTP status is 200 and the 401 stands in the JSON body, so the expiry has to be
    // recognised from the body.
    store.scriptNext("get-orders",
                     ScriptedAnswer{200, "application/json", R"({"status":401,"success":false})", {}});
    // The client is made anew with the jar of the moment, because a logout replaces the jar.
    ApiConnection client(store.storeUrl() + "wp-json/pos/v1/", "", PosCookies::cookie().zqPosAppCookies, {});
    ApiAnswer answer = await(client.postJson("get-orders", nlohmann::ordered_json::object()));
    EXPECT_EQ(answer.data.json()["status"], 401);  // the caller still gets the answer
  }
  int dialogs() { return static_cast<int>(findAllByName(window->window(), "sessionExpiredDialog").size()); }
  Gtk::Widget* logoutButton() { return findByText(window->window(), "Logout"); }

  DocumentsSandbox sandbox;
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  AppStoragePref settings;
  ProviderScope app;
  std::unique_ptr<TestWindow> window;
  std::unique_ptr<OverlayHost> host;
  std::unique_ptr<Navigator> navigator;
  test::ConsoleCapture console;
};

TEST_F(SessionDialogTest, TwoExpiredAnswersShowOneDialogAndLogoutEndsTheSessionLocally) {
  mountRoot(true);
  spawn(navigator->push("/pushed"));
  settle();
  ASSERT_EQ(navigator->depth(), 2u);
  installTokenExpireDialog();
  settings.setUserId("42");
  settings.setIsLoggedIn();
  // This pointer keeps the old jar reachable after logout has put a new one in its place, so both
  // can be checked.
  auto jarBefore = PosCookies::cookie().zqPosAppCookies;
  jarBefore->saveFromResponse(store.storeUrl(), {"pos_session=old; Path=/"});

  answer401();
  answer401();
  settle();
  EXPECT_EQ(dialogs(), 1);
  EXPECT_TRUE(logOutDialogShown());
  ASSERT_NE(findByText(window->window(), "Session Expired"), nullptr);
  ASSERT_NE(findByText(window->window(), "Your session has expired. Please log in again."), nullptr);
  std::size_t requestsBefore = store.received().size();

  // Neither a click beside the dialog nor Escape closes it.
  clickAt(window->window(), 5, 5);
  pressKey("Escape");
  settle();
  EXPECT_EQ(dialogs(), 1);

  ASSERT_NE(logoutButton(), nullptr);
  click(*logoutButton());
  ASSERT_TRUE(runUntil([&] { return dialogs() == 0; }));
  settle();
  EXPECT_FALSE(logOutDialogShown());
  EXPECT_EQ(settings.getUserId(), "0");
  EXPECT_FALSE(settings.isLoggedIn());
  EXPECT_TRUE(jarBefore->dead());
  // The old jar is dead and replaced, not emptied: a client still holding it keeps a dead jar,
  // while new clients start without the old cookie.
  EXPECT_NE(PosCookies::cookie().zqPosAppCookies, jarBefore);
  EXPECT_EQ(PosCookies::cookie().zqPosAppCookies->cookieHeader(store.storeUrl()), "");
  // Every page of the old session is gone, not only the top one.
  EXPECT_EQ(navigator->topRouteName(), "/login");
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_EQ(store.received().size(), requestsBefore) << "the local sign-out asked the service";

  // The next expired answer shows the dialog again.
  answer401();
  settle();
  EXPECT_EQ(dialogs(), 1);
}

// The handler is installed, but the navigator has no key, so there is no root to show the dialog
// on. The shown flag has to stay false, too.
TEST_F(SessionDialogTest, WithoutAMountedRootNoDialogOpens) {
  mountRoot(false);
  installTokenExpireDialog();
  answer401();
  settle();
  EXPECT_EQ(dialogs(), 0);
  EXPECT_FALSE(logOutDialogShown());
}

TEST_F(SessionDialogTest, LogoutWithTheRootUnmountedStillResetsAndNavigatesNowhere) {
  mountRoot(false);
  settings.setUserId("7");
  auto jarBefore = PosCookies::cookie().zqPosAppCookies;
  // Opened directly on a navigator, the dialog needs no root key. Its logout still resets the user
  // id and the jar; the step to "/login" goes through the key, so the page stays "/home".
  showLogOutDialog(*navigator);
  settle();
  ASSERT_EQ(dialogs(), 1);
  click(*logoutButton());
  ASSERT_TRUE(runUntil([&] { return dialogs() == 0; }));
  EXPECT_EQ(settings.getUserId(), "0");
  EXPECT_TRUE(jarBefore->dead());
  EXPECT_EQ(navigator->topRouteName(), "/home");
}

}  // namespace
