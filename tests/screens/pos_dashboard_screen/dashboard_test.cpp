// The dashboard: delayed loads, orders reload, connectivity, tabs and the opening-cash prompt.

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "helper/route_arguments.h"
#include "helper/session_end.h"
#include "platform/async/loop.h"
#include "platform/connectivity/connectivity.h"
#include "platform/kvstore/kv_store.h"
#include "quarn/quarn.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_dashboard_screen/widgets/counter_drawer_alert.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"
#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"
#include "screens_fixture.h"
#include "support/file_size_limit.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// Opens the dashboard with a clock and a network that the test controls, and checks what it then
// does by itself: timed loads, the offline banner, the resync and the opening-cash prompt. The
// prompt depends on state outside the screen: the setting in "customerStorage", the stored counter
// status, the route argument and the shared counterAlertShown() flag. That state has to be set
// before openDashboard(), except where a test is about a later change. Tables call newRow() first,
// so that one row's state does not decide the next.
class DashboardTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    // Gives logouts and replaced routes a screen to land on.
    markerRoute("/login");
    signInDirectly();
    useFakeNetwork();
    // The flag is shared by all dashboards and outlives a screen, so a value left from an earlier
    // test could hold the prompt back.
    counterAlertShown() = false;
  }
  // Valid while a dashboard is the top route; the result of the cast is used without a check.
  PosDashboardScreen& dashboard() { return *dynamic_cast<PosDashboardScreen*>(top()); }
  void openDashboard(std::any arguments = {}) {
    start("/posDashboardScreen", std::move(arguments));
    // The console line tells that the dashboard now listens to the network. A connection change
    // made before it could be missed.
    ASSERT_TRUE(waitFor([&] { return consoleHas("dashboard listen network changes : "); }));
    settle();
  }
  Gtk::Widget* prompt() { return byName("counterDrawerAlert"); }
  // Both places are set. The configuration load stores the store's switch after the dashboard has
  // opened, and would otherwise replace the local value.
  void enablePrompt() {
    KvStore::shared().container("customerStorage").write("openingDrawerEnable", std::string("enabled"));
    storeSwitch("enabled");
  }
  // Changes what the store will answer, not the local setting; that follows when the configuration
  // is loaded.
  void storeSwitch(const char* value) {
    store->data()["config"]["apif_script"]["opening_drawer_enable"] = value;
  }
};

TEST_F(DashboardTest, OpensOnTheTabItIsGivenAndSwitchesPages) {
  openDashboard(std::map<std::string, std::any>{{"tabIndex", 2}});
  EXPECT_TRUE(consoleHas("dashboardScreen Bloc init"));
  EXPECT_EQ(dashboard().selectedTab(), 2);
  EXPECT_NE(byName("posOrderListScreen"), nullptr);
  click(*byName("tab More"));
  settle();
  EXPECT_EQ(dashboard().selectedTab(), 3);
  EXPECT_NE(byName("posMoreScreen"), nullptr);
  // The orders page is built afresh at each selection.
  EXPECT_EQ(byName("posOrderListScreen"), nullptr);
  click(*byName("tab New Sale"));
  settle();
  EXPECT_NE(byName("posHomeScreenView"), nullptr);
  shoot("dashboard-light");
  setDark(true);
  shoot("dashboard-dark");
}

TEST_F(DashboardTest, TheOfflineBannerFollowsTheConnection) {
  openDashboard();
  EXPECT_FALSE(dashboard().offlineBannerShown());
  net->change({"none"});
  ASSERT_TRUE(waitFor([&] { return dashboard().offlineBannerShown(); }));
  EXPECT_FALSE(GlobalData::internetAvailable);
  shoot("dashboard-offline-light");
  // A connection of a kind that is not named more closely still counts as being online.
  net->change({"other"});
  ASSERT_TRUE(waitFor([&] { return !dashboard().offlineBannerShown(); }));
  EXPECT_TRUE(GlobalData::internetAvailable);
}

// Settings that cannot be written: a line says why, on every dashboard, until a save works.
TEST_F(DashboardTest, WhileTheSettingsAreNotSavedALineSaysWhyUntilASaveSucceeds) {
  openDashboard();
  EXPECT_FALSE(dashboard().settingsNotSavedLine());
  test::FileSizeLimit limit;
  // Even the shortest file with the probe, {"probe":"1"}, takes 13 bytes and so passes the limit
  // of 8. The macro is needed because an assertion inside set() would end set() and not this test.
  ASSERT_NO_FATAL_FAILURE(limit.set(8));  // every settings file is longer: the write fails with EFBIG
  KvStore::shared().container("customerStorage").write("probe", std::string("1"));
  // The write has to be tried while the limit is in force, so the loop is settled before the limit
  // is lifted.
  settle();
  limit.lift();
  ASSERT_TRUE(waitFor([&] { return dashboard().settingsNotSavedLine().has_value(); }));
  const std::string line = *dashboard().settingsNotSavedLine();
  // Searching backwards from position 0 can match at the start alone, which makes this a test of
  // the prefix.
  EXPECT_EQ(line.rfind("Settings are not being saved: ", 0), 0u) << line;
  EXPECT_NE(line.find(std::strerror(EFBIG)), std::string::npos) << line;
  // A minute on the clock does not remove the line, so it is no notice that runs out by itself.
  advance(Millis(60000));
  settle();
  EXPECT_TRUE(dashboard().settingsNotSavedLine());
  shoot("dashboard-settings-not-saved-light");
  setDark(true);
  shoot("dashboard-settings-not-saved-dark");
  KvStore::shared().container("customerStorage").write("probe", std::string("2"));
  ASSERT_TRUE(waitFor([&] { return !dashboard().settingsNotSavedLine(); }));
  // The file is read as well, so the line's going is tied to a value that really reached the disk.
  EXPECT_NE(readFile(KvStore::shared().container("customerStorage").filePath()).find(R"("probe":"2")"),
            std::string::npos);
}

TEST_F(DashboardTest, AClosedDashboardStillKeepsTheConnectionFlag) {
  openDashboard();
  spawn(navigator->pushAndRemoveAll("/login"));
  settle();
  // Runs past the five seconds of the delayed loads, so that their timers come due after the
  // dashboard has been removed.
  advance(Millis(6000));
  NotifyCenter::instance().post(topics::kNotifyOrdersUpdate);
  net->change({"none"});
  // The flag belongs to the whole app, so it has to follow the network even with no dashboard on
  // screen.
  ASSERT_TRUE(waitFor([&] { return !GlobalData::internetAvailable; }));
  settle();
  EXPECT_EQ(topName(), "/login");
}

// The app-wide payment controller's one event: the payment methods, 5 s after the dashboard opens.
TEST_F(DashboardTest, ThePaymentMethodsLoadFiveSecondsAfterOpening) {
  // Counts through a pointer, because the repository is made inside the factory and the test has
  // no hold on the object itself.
  struct CountingRepo : PosPaymentRepositoryMain {
    int* reads;
    explicit CountingRepo(int* r) : reads(r) {}
    Task<std::vector<PaymentData>> getPaymentCache() override {
      ++*reads;
      co_return std::vector<PaymentData>{};
    }
  };
  int reads = 0;
  // Replaced before the dashboard opens, so that the payment controller is built with the counting
  // repository.
  repositories.payment = [&reads] { return std::make_shared<CountingRepo>(&reads); };
  openDashboard();
  // 4900 ms and then 200 ms put the checks on both sides of the 5000 ms mark: no read at 4.9 s,
  // one by 5.1 s.
  advance(Millis(4900));
  EXPECT_EQ(reads, 0);
  advance(Millis(200));
  ASSERT_TRUE(waitFor([&] { return reads == 1; }));
  settle();
  const auto* loaded = std::get_if<FetchPaymentSuccessStates>(&appScope->read<PosPaymentBloc>().state());
  ASSERT_NE(loaded, nullptr);
  // The fake's cache is empty, so the loaded state holds the fixed methods in its place.
  EXPECT_EQ(loaded->methods, PaymentData::fixedMethods());
}

TEST_F(DashboardTest, RouteArgumentsOfAnotherTypeFailTheNavigation) {
  start("/login");
  Task<std::any> pushed = navigator->push("/posDashboardScreen", std::string("x"));
  settle();
  ASSERT_TRUE(pushed.failed());
  EXPECT_THROW(pushed.result(), RouteArgumentError);
  // The failed push leaves the navigation as it was, with no half-built dashboard on top.
  EXPECT_EQ(topName(), "/login");
}

TEST_F(DashboardTest, ThePromptGate) {
  // A null setting means that none is written. The prompt needs all three: the argument allows it,
  // the counter is not yet opened, and the setting is exactly "enabled". The near miss "enable"
  // does not do.
  struct Row {
    bool showCounterAlert;
    bool counterOpened;
    const char* setting;
    bool shown;
  };
  const Row rows[] = {{true, false, "enabled", true},   {true, false, "enable", false},
                      {true, false, "disabled", false}, {true, false, nullptr, false},
                      {false, false, "enabled", false}, {true, true, "enabled", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.setting ? row.setting : "absent") +
                 (row.showCounterAlert ? " allowed" : "") + (row.counterOpened ? " opened" : ""));
    newRow();
    if (row.setting)
      KvStore::shared().container("customerStorage").write("openingDrawerEnable", std::string(row.setting));
    if (row.counterOpened) appStoragePref().setCounterStatus();
    openDashboard(std::map<std::string, std::any>{{"showCounterAlert", row.showCounterAlert}});
    EXPECT_EQ(prompt() != nullptr, row.shown);
  }
}

TEST_F(DashboardTest, TheAmountTable) {
  // A refusal shows in one of two ways: as a message under the field, or as a notice with the
  // field left without an error.
  struct Row {
    const char* typed;
    const char* stored;  // nullptr: refused
    const char* fieldMessage;
    bool notice;
  };
  // Accepted amounts are stored as plain whole numbers, so "0050" becomes "50" and "+7" becomes
  // "7". 9223372036854775808 is one more than a signed 64-bit number can hold. Two spaces are not
  // an empty field, so they pass the "Required" check and fail as a number.
  const Row rows[] = {
      {"0050", "50", "", false},
      {"+7", "7", "", false},
      {"0", "0", "", false},
      {"", nullptr, "Required", false},
      {"-5", nullptr, kNegativeDrawerAmount, false},
      {"12.5", nullptr, "", true},
      {"abc", nullptr, "", true},
      {"9223372036854775808", nullptr, "", true},
      {"  ", nullptr, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    newRow();
    enablePrompt();
    openDashboard();
    ASSERT_NE(prompt(), nullptr);
    auto* alert = dynamic_cast<CounterDrawerAlert*>(prompt());
    alert->amountField().setText(row.typed);
    if (std::string(row.typed) == "0050") shoot("opening-cash-prompt-light");
    click(*byName("counterOkay"));
    settle();
    // Storing the amount takes work beyond the click, so pending work is run between the two
    // settles before either outcome is judged.
    runPendingWork();
    settle();
    if (row.stored) {
      ASSERT_TRUE(waitFor([&] { return prompt() == nullptr; }));
      auto value = appBox()->get("/get_cash_drawer_key");
      ASSERT_NE(value, nullptr);
      Json drawer = Json::parse(value->asString());
      EXPECT_EQ(drawer["openingAmount"], row.stored);
      EXPECT_EQ(drawer["paymentData"], Json::array());
      EXPECT_TRUE(appStoragePref().isCounterOpened());
      EXPECT_FALSE(counterAlertShown());
    } else {
      EXPECT_NE(prompt(), nullptr);
      EXPECT_EQ(alert->amountField().errorText(), row.fieldMessage);
      EXPECT_EQ(notices(),
                row.notice ? std::vector<std::string>{kInvalidDrawerAmount} : std::vector<std::string>{});
      auto none = appBox()->get("/get_cash_drawer_key");
      // Nothing stored can mean a missing entry or a null value, and both are accepted.
      EXPECT_TRUE(!none || none->isNull());
      EXPECT_FALSE(appStoragePref().isCounterOpened());
    }
  }
}

TEST_F(DashboardTest, StoredOnceThePromptDoesNotReturnLaterDoes) {
  enablePrompt();
  openDashboard();
  ASSERT_NE(prompt(), nullptr);
  setDark(true);
  shoot("opening-cash-prompt-dark");
  setDark(false);
  click(*byName("counterLater"));
  settle();
  EXPECT_EQ(prompt(), nullptr);
  // "Later" takes the prompt down without marking the counter as opened. The flag has to fall with
  // it, or the next dashboard would not ask.
  EXPECT_FALSE(counterAlertShown());
  // The next opening (a restart or sign-in) asks again.
  spawn(navigator->pushAndRemoveAll("/posDashboardScreen"));
  ASSERT_TRUE(waitFor([&] { return prompt() != nullptr; }));
  dynamic_cast<CounterDrawerAlert*>(prompt())->amountField().setText("20");
  click(*byName("counterOkay"));
  ASSERT_TRUE(waitFor([&] { return prompt() == nullptr; }));
  spawn(navigator->pushAndRemoveAll("/posDashboardScreen"));
  // A prompt that must not come cannot be waited for, so the loop is settled twice to give it time
  // to appear.
  settle();
  settle();
  EXPECT_EQ(prompt(), nullptr);
}

// The store's switch is stored by the catalogue's configuration load, which ends after the
// dashboard opened: the prompt comes then, once; so after a logout and a new sign-in.
TEST_F(DashboardTest, TheSwitchTurnedOnWhileADashboardIsOpenShowsThePromptOnce) {
  // The local setting is left alone here, so the dashboard opens without a prompt and the switch
  // arrives with the configuration.
  storeSwitch("enabled");
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session == 0 ? "first sign-in" : "after a logout");
    // In the second round this also shows that the logout cleared the setting the first session
    // had stored.
    ASSERT_FALSE(appStoragePref().isOpeningDrawerEnabled());
    if (session == 0) {
      openDashboard();
    } else {
      spawn(navigator->pushAndRemoveAll("/posDashboardScreen"));
    }
    // The store's configuration, loaded with the catalogue, turns the switch on.
    ASSERT_TRUE(waitFor([&] { return prompt() != nullptr; }));
    EXPECT_TRUE(appStoragePref().isOpeningDrawerEnabled());
    click(*byName("counterLater"));
    settle();
    EXPECT_EQ(prompt(), nullptr);
    appStoragePref().setOpeningDrawerEnable("enabled");  // no change: no second prompt
    settle();
    EXPECT_EQ(prompt(), nullptr);
    performLocalLogout();
    // Waits for both the login screen and the removed token. Signing in before the logout has
    // finished could lose the new session's token to it.
    ASSERT_TRUE(waitFor([&] { return topName() == "/login" && appStoragePref().getJWTToken().empty(); }));
    signInDirectly();
  }
  // Each session fetched its own configuration.
  EXPECT_GE(requestsTo("get-config").size(), 2u);
}

TEST_F(DashboardTest, APromptGoneAnotherWayLetsTheNextDashboardAsk) {
  enablePrompt();
  openDashboard();
  ASSERT_NE(prompt(), nullptr);
  // The session ends while the prompt is up.
  spawn(navigator->pushAndRemoveAll("/login"));
  settle();
  // No button was pressed, so the flag has to be lowered by the prompt's removal itself.
  EXPECT_FALSE(counterAlertShown());
}

TEST_F(DashboardTest, LoadsCustomersAndOrdersFiveSecondsAfterItOpensThenOrdersOnEachNewOrder) {
  openDashboard();
  // Posted before the first load is due: a new order must not bring the orders forward, as the
  // empty lists at 4.9 s show.
  NotifyCenter::instance().post(topics::kNotifyOrdersUpdate);
  advance(Millis(4900));
  EXPECT_TRUE(requestsTo("get-customers").empty());
  EXPECT_TRUE(requestsTo("get-orders").empty());
  advance(Millis(200));
  ASSERT_TRUE(waitFor(
      [&] { return requestsTo("get-customers").size() == 1u && requestsTo("get-orders").size() == 1u; }));
  NotifyCenter::instance().post(topics::kNotifyOrdersUpdate);
  ASSERT_TRUE(waitFor([&] { return requestsTo("get-orders").size() == 2u; }));
  // The reload starts again from page 0, as the first load did.
  for (const auto& request : requestsTo("get-orders"))
    EXPECT_EQ(nlohmann::ordered_json::parse(request.body)["page"], 0);
}

TEST_F(DashboardTest, TheAutomaticResyncKeepsACartThatHasLines) {
  // "runs" tells whether a resync is expected, and "emptied" whether the cart's box is null
  // afterwards.
  struct Row {
    const char* what;
    const char* autoSync;
    const char* lines;
    bool runs;
    bool emptied;
  };
  const Row rows[] = {
      {"cart with lines", "enable", R"([{"id":7,"quantity":1}])", true, false},
      {"empty cart", "enable", "[]", true, true},
      {"auto sync off", "disable", "[]", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    newRow();
    appStoragePref().setAllowAutoSync(row.autoSync);
    // Both the switch and the cart are stored before the opening, since the dashboard starts the
    // automatic resync by itself.
    await(QuarnManager::db().addBox(QuarnValue(row.lines), "/cart_box_name"));
    openDashboard();
    auto& resync = appScope->read<PosAppResyncBloc>();
    if (row.runs) {
      // Customers, orders and the catalogue all come back; an automatic run shows nothing.
      ASSERT_TRUE(waitFor([&] { return std::holds_alternative<PosAppResyncSuccessState>(resync.state()); }));
    }
    settle();
    EXPECT_TRUE(notices().empty());
    // A null box differs from a stored "[]". The empty cart is cleared by the resync, while with
    // auto sync off the same "[]" stays as it was written.
    EXPECT_EQ(appBox()->get("/cart_box_name")->isNull(), row.emptied);
    if (!row.runs) {
      EXPECT_TRUE(std::holds_alternative<PosAppResyncInitialState>(resync.state()));
    }
  }
}

}  // namespace
