// The More page: entries, the theme switch and the logout with its three outcomes.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "AppConstants/app_texts.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "helper/pos_cookies_manager.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/kvstore/kv_store.h"
#include "quarn/quarn.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_more_screen/views/pos_more_screen_view.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// These tests run the More tab inside the dashboard against a scripted store. They click widgets
// by name, then read the navigator, the stored settings, the notices and the requests sent.
// Preparation signs in and sets the light theme, so the tests share one starting point. An answer
// given with scriptNext has to be in place before logout() confirms the dialog, since that
// confirmation is what sends the request.
class MoreTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip inside the base prepare() returns only from that function, so it has to be checked
    // again here before routes and a sign-in are set up.
    if (IsSkipped()) return;
    for (const char* r : {"/login", "/posPrinterScreen", "/posCounterScreen", "/posCustomerScreen"})
      markerRoute(r);
    signInDirectly();
    appStoragePref().setCurrentTheme(ThemeMode::light);
  }
  // The dashboard on its More tab, as the cashier sees it.
  void openMore() {
    start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 3}, {"showCounterAlert", false}});
    // The app root's answer to the theme toggle.
    ZelmarTheme::listen(*rootBox, [this] {
      // Here dark is the mode to change to, not the current one: with light stored the comparison
      // is true, so dark is stored and shown.
      bool dark = appStoragePref().getCurrentTheme() != ThemeMode::dark;
      appStoragePref().setCurrentTheme(dark ? ThemeMode::dark : ThemeMode::light);
      setDark(dark);
      return true;
    });
    ASSERT_NE(byName("posMoreScreen"), nullptr);
  }
  PosMoreScreenBloc& bloc() { return appScope->read<PosMoreScreenBloc>(); }
  // Confirms the dialog but does not wait for the outcome; callers wait for the route, notice or
  // state they expect. A failed ASSERT in here leaves only this helper, and the calling test goes
  // on.
  void logout() {
    click(*byName("moreEntry Log Out"));
    ASSERT_TRUE(waitFor([&] { return byName("logoutOkay") != nullptr; }));
    settle();
    click(*byName("logoutOkay"));
    settle();
  }
};

TEST_F(MoreTest, ListsTheSevenEntriesAndPushesTheirRoutes) {
  openMore();
  auto* more = dynamic_cast<PosMoreScreenView*>(byName("posMoreScreen"));
  std::vector<std::string> titles;
  for (const auto& e : more->entries()) titles.push_back(*e.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Printer", "Counter", "Account", "Customers", "Reset",
                                              "App Theme", "Log Out"}));
  shoot("more-light");
  click(*byName("moreEntry Reset"));
  settle();
  EXPECT_TRUE(dynamic_cast<Gtk::Revealer*>(byName("resetEntries"))->get_reveal_child());
  shoot("more-reset-open-light");
  click(*byName("moreEntry Printer"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/posPrinterScreen"; }));
  EXPECT_EQ(navigator->depth(), 2u);
  navigator->pop();
  settle();
  // A resync entry opens its dialog; other titles open nothing.
  more = dynamic_cast<PosMoreScreenView*>(byName("posMoreScreen"));
  // The title goes straight to the handler, so no row has to be clicked for it.
  more->handleTap("Resync Orders");
  settle();
  EXPECT_EQ(topName(), "resyncPosData");
  navigator->pop();
  settle();
  more->handleTap("App Theme");
  more->handleTap("Unknown");
  more->handleTap("Reset");
  settle();
  // Depth 1 is the dashboard alone, so none of the three titles above left a page or dialog on the
  // stack.
  EXPECT_EQ(navigator->depth(), 1u);
}

TEST_F(MoreTest, TheThemeSwitchFlipsTheModeOnceAndTheModeSurvivesLogout) {
  openMore();
  auto* sw = dynamic_cast<Gtk::Switch*>(byName("themeSwitch"));
  EXPECT_FALSE(sw->get_active());
  click(*byName("moreEntry App Theme"));  // the row outside its switch does nothing
  settle();
  EXPECT_EQ(appStoragePref().getCurrentTheme(), ThemeMode::light);
  click(*sw);
  settle();
  EXPECT_EQ(appStoragePref().getCurrentTheme(), ThemeMode::dark);
  EXPECT_TRUE(isDark(*byName("posMoreScreen")));
  EXPECT_TRUE(sw->get_active());
  shoot("more-dark");
  // Following the theme did not toggle again.
  settle();
  // A second toggle would have run the listener again and put the stored mode back to light.
  EXPECT_EQ(appStoragePref().getCurrentTheme(), ThemeMode::dark);
  logout();
  ASSERT_TRUE(waitFor([&] { return topName() == "/login"; }));
  EXPECT_EQ(appStoragePref().getCurrentTheme(), ThemeMode::dark);
}

TEST_F(MoreTest, CancelOrATapOutsideSendsNothing) {
  openMore();
  click(*byName("moreEntry Log Out"));
  ASSERT_TRUE(waitFor([&] { return byName("logoutCancel") != nullptr; }));
  settle();
  shoot("logout-confirmation-light");
  click(*byName("logoutCancel"));
  settle();
  EXPECT_FALSE(navigator->topIsModal());
  click(*byName("moreEntry Log Out"));
  ASSERT_TRUE(waitFor([&] { return byName("modalBarrier") != nullptr; }));
  settle();
  clickAt(*byName("modalBarrier"), 5, 5);
  settle();
  EXPECT_FALSE(navigator->topIsModal());
  // Checked once at the end, this covers both ways out: neither Cancel nor the barrier sent a
  // request.
  EXPECT_TRUE(requestsTo("logout").empty());
}

TEST_F(MoreTest, AnAnswerEndsTheSessionWhateverItsSuccessSays) {
  // Both values of the flag must give the same result: an answer that arrives ends the session,
  // even one that says success is false.
  for (bool success : {true, false}) {
    SCOPED_TRACE(success);
    newRow();
    fake_store::ScriptedAnswer answer;
    answer.body = Json{{"message", "bye"}, {"success", success}}.dump();
    store->scriptNext("logout", answer);
    // The cart box and the print format are written before the logout as markers, so the checks
    // below can tell the erased session from the data that must outlive it.
    await(QuarnManager::db().addBox(QuarnValue("[]"), "/cart_box_name"));
    appStoragePref().setPrintFormat("Letter");
    openMore();
    logout();
    ASSERT_TRUE(waitFor([&] { return topName() == "/login"; }));
    EXPECT_EQ(navigator->depth(), 1u);
    // Reaching /login is not taken as the end of the logout: the loop also runs until this pointer
    // is set, and only then are the settings read.
    runUntil([] { return PosCookies::cookie().zqPosAppCookies != nullptr; });
    auto& s = appStoragePref();
    EXPECT_FALSE(s.isLoggedIn());
    EXPECT_EQ(s.getUserId(), "0");
    EXPECT_TRUE(s.getJWTToken().empty());
    EXPECT_EQ(s.getPrintFormat(), "Letter");              // the device settings stay
    EXPECT_NE(appBox()->get("/cart_box_name"), nullptr);  // the record store stays
    // The request still carries user 1 although the stored id now reads "0", so the id was read
    // before the session was erased.
    EXPECT_EQ(Json::parse(requestsTo("logout")[0].body), (Json{{"logged_in_user_id", 1}}));
    EXPECT_TRUE(notices().empty());
    // The bloc is read from the app scope and can still be reached after the page has gone, so it
    // must not be left in the loading state.
    EXPECT_TRUE(std::holds_alternative<PosMoreScreenInitialState>(bloc().state()));
  }
}

TEST_F(MoreTest, ALogoutThatCannotBeWrittenShowsTheReason) {
  fake_store::ScriptedAnswer answer;
  answer.body = Json{{"message", "bye"}, {"success", true}}.dump();
  store->scriptNext("logout", answer);
  openMore();
  // Work still queued from opening the page runs now, while the real file is in place, and not
  // against the folder.
  runPendingWork();
  // The session file cannot be written: a folder where the file was (a read-only folder
  // would not stop root, who runs the suites in CI).
  std::string file = KvStore::shared().container("customerStorage").filePath();
  // The file is moved aside rather than deleted, so that it can be put back once the notice has
  // appeared.
  std::filesystem::rename(file, file + ".away");
  std::filesystem::create_directory(file);
  logout();
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  // The folder has to go first, since a file cannot be renamed onto a directory.
  std::filesystem::remove(file);
  std::filesystem::rename(file + ".away", file);
  ASSERT_EQ(notices().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
  // the reason follows it in the same notice.
  EXPECT_EQ(notices()[0].rfind(kLogoutNotSaved, 0), 0u) << notices()[0];
  EXPECT_NE(notices()[0].find("customerStorage.gs"), std::string::npos) << notices()[0];
  // The token is gone, so the next start counts the stored flag as signed out.
  EXPECT_TRUE(appStoragePref().getJWTToken().empty());
  EXPECT_TRUE(consoleHas("Logout: the erased session could not be written ("));
}

TEST_F(MoreTest, AnEmptyAnswerOrAFailureKeepsTheCashierSignedIn) {
  struct Row {
    const char* what;
    int status;
    std::string body;
    bool notice;
  };
  // Both rows keep the session but differ in what the cashier sees: a 200 with an empty body
  // passes silently, while a 500 shows one notice.
  const Row rows[] = {{"empty body", 200, "", false}, {"HTTP 500", 500, "{}", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    newRow();
    fake_store::ScriptedAnswer answer;
    answer.status = row.status;
    answer.body = row.body;
    store->scriptNext("logout", answer);
    openMore();
    logout();
    ASSERT_TRUE(waitFor([&] {
      // Two conditions are needed because the view has a loading flag of its own: the bloc must
      // have left its loading state and the page must have followed.
      return !std::holds_alternative<PosMoreScreenLoadingState>(bloc().state()) &&
             !dynamic_cast<PosMoreScreenView*>(byName("posMoreScreen"))->loading();
    }));
    settle();
    EXPECT_EQ(topName(), "/posDashboardScreen");
    EXPECT_TRUE(appStoragePref().isLoggedIn());
    EXPECT_FALSE(appStoragePref().getJWTToken().empty());
    if (row.notice) {
      ASSERT_EQ(notices().size(), 1u);
      EXPECT_EQ(notices()[0].rfind("Exception: ", 0), 0u) << notices()[0];
    } else {
      EXPECT_TRUE(notices().empty());
    }
  }
}

TEST_F(MoreTest, TheLogoutCompletesWhicheverTabIsShown) {
  openMore();
  click(*byName("moreEntry Log Out"));
  ASSERT_TRUE(waitFor([&] { return byName("logoutOkay") != nullptr; }));
  settle();
  auto* dashboard = dynamic_cast<PosDashboardScreen*>(byName("posDashboardScreen"));
  // The signal is emitted directly and nothing settles before the tab changes, so the page is
  // removed while the logout is still under way.
  dynamic_cast<Gtk::Button*>(byName("logoutOkay"))->clicked();
  // The answer arrives while another tab is shown: the More page is gone by then.
  dashboard->selectTab(1);
  // With the page gone, the move to /login below cannot depend on the More view still being there.
  EXPECT_EQ(byName("posMoreScreen"), nullptr);
  ASSERT_TRUE(waitFor([&] { return topName() == "/login"; }));
  EXPECT_FALSE(appStoragePref().isLoggedIn());
}

}  // namespace
