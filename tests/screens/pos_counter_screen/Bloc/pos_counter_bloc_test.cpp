// The cash counter's controller over a stand-in repository (its event table), and its
// repository against the loopback store over real sockets, a real record-store box and the
// real settings store: the drawer text the store receives, the history of closed drawers,
// the failures that store nothing, and today's orders whatever the locale.

#include "screens/pos_counter_screen/Bloc/pos_counter_bloc.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/secrets/session_token.h"
#include "quarn/quarn.h"
#include "screens/support/loopback_store.h"
#include "support/box_sandbox.h"
#include "support/console_capture.h"
#include "support/drawer_figures.h"
#include "support/power_cut_file_ops.h"
#include "support/process_state.h"
#include "support/scripted_answers.h"
#include "support/state_recorder.h"
#include "support/test_env.h"
#include "support/zone_guard.h"

using namespace till;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;
using CounterRecorder = till::test::StateRecorder<PosCounterBloc>;
using till::test::answer;

namespace {

constexpr const char* kToday = "Sat Dec 6, 2025";  // the fake clock's day in UTC
constexpr const char* kYesterday = "Fri Dec 5, 2025";

// ---- The controller's event table, over a stand-in repository.

struct FakeRepo : PosCounterRepo {
  bool fail = false;
  std::optional<CashDrawerModel> drawer;
  std::vector<OrdersData> orders;
  std::vector<DrawerAmount> history;
  std::optional<DrawerAmount> answer;
  std::vector<std::string> remarks;

  Task<std::optional<CashDrawerModel>> getDrawerData() override {
    check();
    co_return drawer;
  }
  Task<std::vector<OrdersData>> orderList() override {
    check();
    co_return orders;
  }
  Task<std::vector<DrawerAmount>> saleHistory() override {
    check();
    co_return history;
  }
  Task<std::optional<DrawerAmount>> closeCounter(std::string remark) override {
    remarks.push_back(remark);
    co_await nextTurn();  // Loading is out before the answer
    check();
    co_return answer;
  }
  Task<std::optional<PendingDrawerClose>> pendingClose() override { co_return std::nullopt; }
  bool closed = false;
  Task<bool> counterClosed() override { co_return closed; }
  Task<void> openCounter(std::int64_t) override { co_return; }
  void check() const {
    if (fail) throw std::runtime_error("stand-in failure");
  }
};

DrawerAmount record(const char* id, const char* note) {
  return DrawerAmount::fromJson(Json{{"response",
                                      {{"id", id},
                                       {"outlet_id", "1"},
                                       {"opening_balance", "0"},
                                       {"closing_balance", "10.0"},
                                       {"card_sale", "0.0"},
                                       {"cash_sale", "10.0"},
                                       {"drawer_note", note},
                                       {"date", "2025-12-06"}}},
                                     {"session_id", "s"}});
}

TEST(PosCounterBlocTest, EachEventEndsInItsStatesAndFailuresFollowTheTable) {
  struct Case {
    const char* what;
    PosCounterEvents event;
    bool fail;
    std::vector<std::size_t> states;
  };
  const std::vector<Case> cases = {
      {"refresh", RefreshCounterEvent{}, false, CounterRecorder::kindsOf<PosCashCounterCommonState>()},
      {"details", FetchCounterDetailsEvent{}, false, CounterRecorder::kindsOf<PosCashDrawerSuccessState>()},
      {"details failing", FetchCounterDetailsEvent{}, true, {}},
      {"today", FetchTodayOrderEvent{}, false, CounterRecorder::kindsOf<PosCashDrawerTodayOrderState>()},
      {"today failing", FetchTodayOrderEvent{}, true, {}},
      {"history", FetchSaleHistoryEvent{}, false, CounterRecorder::kindsOf<PosCashDrawerSaleHistoryState>()},
      {"history failing", FetchSaleHistoryEvent{}, true,
       CounterRecorder::kindsOf<PosCashCounterCommonState>()},
      {"close", CloseCounterEvent{"note"}, false,
       CounterRecorder::kindsOf<PosCounterLoading, PosDrawerClosedSuccess>()},
      {"close failing", CloseCounterEvent{"note"}, true,
       CounterRecorder::kindsOf<PosCounterLoading, PosCashCounterCommonState>()},
  };
  test::ConsoleCapture console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    auto repo = std::make_unique<FakeRepo>();
    repo->fail = c.fail;
    repo->history = {record("7", "n")};
    FakeRepo* fake = repo.get();
    PosCounterBloc bloc(std::move(repo));
    CounterRecorder recorder(bloc);
    bloc.add(c.event);
    for (int i = 0; i < 5; ++i) runPendingWork();
    EXPECT_EQ(recorder.kinds(), c.states);
    if (auto* close = std::get_if<CloseCounterEvent>(&c.event)) {
      EXPECT_EQ(fake->remarks, std::vector<std::string>{close->remark});
    }
    // A failure that emits nothing is still reported on the console.
    if (c.fail && c.states.empty()) {
      EXPECT_FALSE(console.lines().empty());
    }
  }
}

TEST(PosCounterBlocTest, DataStatesCarryTheRepositoryData) {
  auto repo = std::make_unique<FakeRepo>();
  CashDrawerModel drawer;
  drawer.openingAmount = "500";
  repo->drawer = drawer;
  repo->history = {record("1", "a"), record("2", "b")};
  repo->closed = true;
  PosCounterBloc bloc(std::move(repo));
  bloc.add(FetchCounterDetailsEvent{});
  runPendingWork();
  ASSERT_TRUE(std::holds_alternative<PosCashDrawerSuccessState>(bloc.state()));
  EXPECT_EQ(std::get<PosCashDrawerSuccessState>(bloc.state()).drawer, drawer);
  EXPECT_TRUE(std::get<PosCashDrawerSuccessState>(bloc.state()).closed);
  bloc.add(FetchSaleHistoryEvent{});
  runPendingWork();
  ASSERT_TRUE(std::holds_alternative<PosCashDrawerSaleHistoryState>(bloc.state()));
  EXPECT_EQ(std::get<PosCashDrawerSaleHistoryState>(bloc.state()).history.size(), 2u);
}

// ---- The repository against the loopback store.

// One documents sandbox, settings store and cookie jar for the controller suites.
const test::DocumentsSandbox& suite() { return test::controllerSuite(); }

Json counterOrder(int id, const char* date, const char* total, const char* tendered, const char* mode) {
  return Json{{"id", id},
              {"order_id", id},
              {"order_date", date},
              {"order_total", total},
              {"tendered", tendered},
              {"payment_mode", mode}};
}

class PosCounterRepoTest : public ::testing::Test, protected test::BoxSandbox {
 protected:
  void SetUp() override {
    suite();
    test::resetProcessState();
    setClock(std::make_shared<FakeClock>(1'765'000'000'000));  // 2025-12-06T05:46:40Z
    openBox();

    store.listen();
    std::filesystem::create_directories(suite().config() + "/corvane-pos");
    test::writeFile(suite().config() + "/corvane-pos/installation.json",
                    Json{{"storeUrl", store.storeUrl()}, {"userName", ""}, {"password", ""}}.dump());
    test::await(SessionToken::shared().set(store.issueToken("demo")));
    appStoragePref().setUserId("1");
  }
  void TearDown() override {
    test::await(SessionToken::shared().set(""));
    closeBox();
    runPendingWork();
    test::resetProcessState();
  }

  void put(std::string_view key, QuarnValue value) {
    test::await(QuarnManager::db().addBox(std::move(value), std::string(key)));
  }
  void openDrawer(const char* amount) {
    put(QuarnConstants::cashDrawerKey, Json{{"openingAmount", amount},
                                            {"difference", nullptr},
                                            {"expectedAmount", nullptr},
                                            {"paymentData", Json::array()}}
                                           .dump());
  }
  void cacheOrders(const Json& list) { put(QuarnConstants::orderListKey, list.dump()); }
  std::string historyKey() const { return QuarnConstants::keys().closedDrawerDataKey(); }
  std::string storedHistory() const {
    auto value = box->get(historyKey());
    if (!value || value->isNull()) return "(absent)";
    const std::string* text = value->getIf<std::string>();
    return text ? *text : "(not a text)";
  }
  std::vector<DrawerAmount> history() { return test::await(QuarnManager::db().fetchClosedDrawerData()); }

  // The close through the controller: its states, in order.
  std::vector<std::size_t> closeThroughBloc(const std::string& remark) {
    PosCounterBloc bloc(std::make_unique<PosCounterRepoMain>());
    CounterRecorder recorder(bloc);
    bloc.add(CloseCounterEvent{remark});
    EXPECT_TRUE(test::runUntil([&] { return recorder.states.size() >= 2; }));
    runPendingWork();
    return recorder.kinds();
  }
  std::vector<fake_store::ReceivedRequest> drawerRequests() const {
    std::vector<fake_store::ReceivedRequest> out;
    for (const auto& r : store.received()) {
      if (r.path == "create-drawer-perday") out.push_back(r);
    }
    return out;
  }
  Json lastBody() const { return Json::parse(drawerRequests().back().body); }

  test::ZoneGuard utc{"UTC"};
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  test::ConsoleCapture console;
  PosCounterRepoMain repo;
};

TEST_F(PosCounterRepoTest, TheWorkedExampleReachesTheStoreAsTheExactDrawerText) {
  openDrawer("500");
  // Paid and cash are what stays in the drawer: 150 tendered less the 30 handed back.
  cacheOrders(
      Json::array({counterOrder(1, kToday, "120", "150", "cash"), counterOrder(2, kToday, "80", "80", "card"),
                   counterOrder(3, kYesterday, "999", "999", "cash")}));
  EXPECT_FALSE(test::await(repo.counterClosed()));
  EXPECT_EQ(closeThroughBloc(""), (CounterRecorder::kindsOf<PosCounterLoading, PosDrawerClosedSuccess>()));
  ASSERT_EQ(drawerRequests().size(), 1u);
  EXPECT_EQ(lastBody(), (Json{{"logged_in_user_id", 1},
                              {"drawer",
                               "drawer_note=&opening_balance=500&today_sale=200.0&cash_sale=120.0"
                               "&total_sale=200.0&card_sale=80.0&platform=vantle-app"}}));
  // This counter is closed until the next opening stores another.
  EXPECT_TRUE(test::await(repo.counterClosed()));
  put(QuarnConstants::closedCounterKey, QuarnValue(nullptr));
  EXPECT_FALSE(test::await(repo.counterClosed()));
  // Closing leaves the open counter as it was: the figures go on counting. The drawer holds
  // the opening amount and the cash kept; the card sale is not in it.
  auto drawer = test::await(repo.getDrawerData());
  ASSERT_TRUE(drawer);
  EXPECT_EQ(drawer->expectedAmount, "620.0");
  EXPECT_EQ(drawer->difference, "120.0");
}

TEST_F(PosCounterRepoTest, NoCounterGivesNoFiguresAndTheCloseSendsTheDefaults) {
  EXPECT_EQ(test::await(repo.getDrawerData()), std::nullopt);
  auto answer = test::await(repo.closeCounter("x"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(lastBody()["drawer"],
            "drawer_note=x&opening_balance=0&today_sale=0&cash_sale=0.0&total_sale=0&card_sale=0.0"
            "&platform=vantle-app");
}

TEST_F(PosCounterRepoTest, ARemarkWithFormCharactersReachesTheStoreAsOneNote) {
  const std::string remark = "cash & carry = 100% sure, caf\xC3\xA9\n+ tip";
  auto answer = test::await(repo.closeCounter(remark));
  ASSERT_TRUE(answer && answer->response);
  // The store decoded the form text: the note came back whole, the other values intact.
  EXPECT_EQ(answer->response->drawerNote.textForm(), remark);
  EXPECT_EQ(answer->response->openingBalance.textForm(), "0");
  EXPECT_EQ(answer->response->cardSale, "0.0");
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0], *answer);
}

TEST_F(PosCounterRepoTest, AnEmptyAnswerIsASuccessThatStoresNothing) {
  store.scriptNext("create-drawer-perday", answer(200, ""));
  EXPECT_EQ(closeThroughBloc("n"), (CounterRecorder::kindsOf<PosCounterLoading, PosDrawerClosedSuccess>()));
  EXPECT_EQ(storedHistory(), "(absent)");
}

TEST_F(PosCounterRepoTest, AnAnsweredCloseIsAppendedAfterTheEarlierOnes) {
  DrawerAmount earlier = record("41", "morning");
  put(historyKey(), Json::array({earlier.toJson()}).dump());
  auto answer = test::await(repo.closeCounter("evening"));
  ASSERT_TRUE(answer);
  std::vector<DrawerAmount> kept = history();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], earlier);
  EXPECT_EQ(kept[1], *answer);
  EXPECT_EQ(kept[1].response->drawerNote.textForm(), "evening");
}

TEST_F(PosCounterRepoTest, TwoClosesStartedTogetherKeepBothRecords) {
  Task<std::optional<DrawerAmount>> first = repo.closeCounter("first");
  Task<std::optional<DrawerAmount>> second = repo.closeCounter("second");
  auto a = test::await(first);
  auto b = test::await(second);
  ASSERT_TRUE(a && b);
  std::vector<DrawerAmount> kept = history();
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::string> notes{kept[0].response->drawerNote.textForm(),
                                 kept[1].response->drawerNote.textForm()};
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(drawerRequests().size(), 2u);
}

TEST_F(PosCounterRepoTest, FailedClosesEndInCommonAndStoreNothing) {
  const std::string stored = Json::array({record("41", "kept").toJson()}).dump();
  using Refused = std::vector<std::size_t>;
  const Refused refused = CounterRecorder::kindsOf<PosCounterLoading, PosCashCounterCommonState>();
  const Refused unconfirmed =
      CounterRecorder::kindsOf<PosCounterLoading, PosDrawerCloseUnconfirmed, PosCashCounterCommonState>();
  ScriptedAnswer dropped;
  dropped.accept = true;
  dropped.fault = ScriptedAnswer::Fault::dropConnection;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::size_t requests;  // reaching the store
    Refused states;
    bool pending;  // the close stays pending: the store may have filed it
  };
  const std::vector<Case> cases = {
      {"a refusal", [&] { store.scriptNext("create-drawer-perday", answer(400, R"({"message":"No"})")); }, 1,
       refused, false},
      {"user id that is no integer", [] { appStoragePref().setUserId("abc"); }, 0, refused, false},
      {"a bare server error", [&] { store.scriptNext("create-drawer-perday", answer(500, "{}")); }, 1,
       unconfirmed, true},
      {"unreadable answer", [&] { store.scriptNext("create-drawer-perday", answer(200, "[1,")); }, 1,
       unconfirmed, true},
      {"accepted, connection dropped", [&] { store.scriptNext("create-drawer-perday", dropped); }, 1,
       unconfirmed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(historyKey(), stored);
    put(QuarnConstants::keys().pendingDrawerCloseKey(), QuarnValue(nullptr));
    store.clearReceived();
    appStoragePref().setUserId("1");
    c.arrange();
    EXPECT_EQ(closeThroughBloc("n"), c.states);
    EXPECT_EQ(drawerRequests().size(), c.requests);
    appStoragePref().setUserId("1");
    EXPECT_EQ(storedHistory(), stored);
    std::optional<PendingDrawerClose> pending = test::await(repo.pendingClose());
    EXPECT_EQ(pending.has_value(), c.pending);
    if (pending) {
      EXPECT_EQ(pending->remark, "n");
    }
  }
}

// The close is kept before it goes out: a stop while the request is away (here the box closed
// and opened again, as a restart does) leaves it pending for this drawer; an answered close
// ends it, and a new opening makes it another drawer's.
TEST_F(PosCounterRepoTest, ACloseInFlightStaysPendingAcrossARestart) {
  openDrawer("100");
  ScriptedAnswer held;
  held.accept = true;
  held.hold = true;
  store.scriptNext("create-drawer-perday", held);
  Task<std::optional<DrawerAmount>> closing = repo.closeCounter("evening");
  ASSERT_TRUE(test::runUntil([&] { return store.heldCount() == 1; }));
  reopenBox();
  std::optional<PendingDrawerClose> pending = test::await(repo.pendingClose());
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->remark, "evening");
  EXPECT_TRUE(pending->sameDrawer);
  EXPECT_EQ(pending->drawerText, lastBody()["drawer"].get<std::string>());
  store.releaseHeld();
  EXPECT_NO_THROW(test::await(closing));
  EXPECT_FALSE(test::await(repo.pendingClose()).has_value());
  EXPECT_EQ(history().size(), 1u);

  store.scriptNext("create-drawer-perday", answer(502, "Bad Gateway"));
  EXPECT_THROW(test::await(repo.closeCounter("again")), DrawerCloseUnconfirmed);
  openDrawer("50");  // the next day's opening
  pending = test::await(repo.pendingClose());
  ASSERT_TRUE(pending.has_value());
  EXPECT_FALSE(pending->sameDrawer);
}

// A close the store may have filed without an answer is not lost when the next opening ends
// it: it goes into the history after the earlier closes, with the figures as they were sent,
// marked unconfirmed, in the opening's own write. With a history that cannot be read it stays
// pending and the counter opens all the same.
TEST_F(PosCounterRepoTest, TheNextOpeningPutsAnUnconfirmedCloseIntoTheHistory) {
  const DrawerAmount earlier = record("41", "morning");
  put(historyKey(), Json::array({earlier.toJson()}).dump());
  openDrawer("100");
  cacheOrders(Json::array(
      {counterOrder(1, kToday, "120", "150", "cash"), counterOrder(2, kToday, "80", "80", "card")}));
  ScriptedAnswer dropped;
  dropped.accept = true;
  dropped.fault = ScriptedAnswer::Fault::dropConnection;
  store.scriptNext("create-drawer-perday", dropped);
  EXPECT_THROW(test::await(repo.closeCounter("evening & after")), DrawerCloseUnconfirmed);

  test::await(repo.openCounter(50));
  reopenBox();
  EXPECT_FALSE(test::await(repo.pendingClose()).has_value());
  EXPECT_FALSE(test::await(repo.counterClosed()));
  std::vector<DrawerAmount> kept = history();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], earlier);
  EXPECT_FALSE(kept[0].unconfirmed);
  EXPECT_TRUE(kept[1].unconfirmed);
  ASSERT_TRUE(kept[1].response);
  EXPECT_EQ(kept[1].response->drawerNote.textForm(), "evening & after");
  EXPECT_EQ(kept[1].response->openingBalance.textForm(), "100");
  EXPECT_EQ(kept[1].response->closingBalance, "200.0");
  EXPECT_EQ(kept[1].response->cashSale.textForm(), "120.0");
  EXPECT_EQ(kept[1].response->cardSale, "80.0");
  EXPECT_EQ(kept[1].response->date, "2025-12-06");
  EXPECT_EQ(kept[1].sessionId, std::nullopt);

  store.scriptNext("create-drawer-perday", dropped);
  EXPECT_THROW(test::await(repo.closeCounter("late")), DrawerCloseUnconfirmed);
  put(historyKey(), "{not json");
  EXPECT_NO_THROW(test::await(repo.openCounter(70)));
  EXPECT_EQ(storedHistory(), "{not json");
  std::optional<PendingDrawerClose> pending = test::await(repo.pendingClose());
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->remark, "late");
}

// What the counter's flag announces is on the disk before the flag says it: a power cut right
// after an opening (with or without a close to file) or a close, where the disk keeps only
// what was synced, never leaves the counter open without its drawer record, nor closed
// without its record in the history.
TEST_F(PosCounterRepoTest, APowerCutAfterAnOpeningOrACloseKeepsWhatTheCounterShows) {
  struct Road {
    const char* name;
    bool pendingClose;  // an unconfirmed close waits when the counter opens
    bool close;         // then the counter is closed, answered
  } roads[] = {{"an opening", false, false},
               {"an opening that files an unconfirmed close", true, false},
               {"an opening, then a close", false, true}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    closeBox();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry);
    if (road.pendingClose) {
      openBox();
      openDrawer("100");
      ScriptedAnswer dropped;
      dropped.accept = true;
      dropped.fault = ScriptedAnswer::Fault::dropConnection;
      store.scriptNext("create-drawer-perday", dropped);
      EXPECT_THROW(test::await(repo.closeCounter("evening")), DrawerCloseUnconfirmed);
      test::await(box->flush());
      closeBox();
    }
    auto ops = std::make_shared<test::PowerCutFileOps>();
    boxFileOps = ops;
    openBox();
    test::await(repo.openCounter(500));
    std::optional<std::int64_t> closedRecords;
    if (road.close) {
      std::optional<DrawerAmount> closed = test::await(repo.closeCounter("night"));
      ASSERT_TRUE(closed);
      closedRecords = static_cast<std::int64_t>(history().size());
    }
    ops->cut();
    setAppBox(nullptr);
    try {
      test::await(box->close());
    } catch (const std::exception&) {
    }
    box.reset();
    engine.reset();
    ops->restoreDurable();
    boxFileOps = nullptr;
    openBox();

    std::optional<CashDrawerModel> drawer = test::await(repo.getDrawerData());
    ASSERT_TRUE(drawer) << "the counter shows open: its drawer record must be there";
    EXPECT_EQ(drawer->openingAmount, "500");
    if (road.pendingClose) {
      EXPECT_FALSE(test::await(repo.pendingClose()).has_value());
      ASSERT_EQ(history().size(), 1u);
      EXPECT_TRUE(history()[0].unconfirmed);
    }
    EXPECT_EQ(test::await(repo.counterClosed()), road.close);
    if (road.close) {
      EXPECT_EQ(static_cast<std::int64_t>(history().size()), *closedRecords);
    }
  }
}

TEST_F(PosCounterRepoTest, AnUnreadableHistoryIsNeverOverwritten) {
  put(historyKey(), "{not json");
  EXPECT_EQ(closeThroughBloc("n"),
            (CounterRecorder::kindsOf<PosCounterLoading, PosCashCounterCommonState>()));
  EXPECT_EQ(storedHistory(), "{not json");
  bool printed = false;
  for (const auto& line : console.lines()) {
    printed = printed || line.starts_with("here is the exception fetching Drawer Amount List ");
  }
  EXPECT_TRUE(printed);
}

TEST_F(PosCounterRepoTest, TodaysOrdersAreTheCachedOnesOfTodayInEnglishWhateverTheLocale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale oldLocale = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale::getGermany(), status);
  const char* oldLang = std::getenv("LANG");
  std::string keptLang = oldLang ? oldLang : "";
  setenv("LANG", "de_DE.UTF-8", 1);
  std::setlocale(LC_ALL, "");  // de_DE where it is installed; C otherwise

  cacheOrders(Json::array({
      counterOrder(1, kToday, "1", "1", "cash"),
      counterOrder(2, kYesterday, "1", "1", "cash"),
      counterOrder(3, "Sat Dec 06, 2025", "1", "1", "cash"),  // a leading zero is another text
      counterOrder(4, "Sa. Dez. 6, 2025", "1", "1", "cash"),  // so are German names
      counterOrder(5, kToday, "2", "2", "card"),
  }));
  std::vector<OrdersData> today = test::await(repo.orderList());

  icu::Locale::setDefault(oldLocale, status);
  if (oldLang) {
    setenv("LANG", keptLang.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
  std::setlocale(LC_ALL, "C");

  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0].id, 1);
  EXPECT_EQ(today[1].id, 5);
}

TEST_F(PosCounterRepoTest, TodaysOrdersAreEmptyWithoutACacheAndFailOnABadOne) {
  EXPECT_TRUE(test::await(repo.orderList()).empty());
  put(QuarnConstants::orderListKey, "[{\"id\": \"not a number\"}]");
  EXPECT_ANY_THROW(test::await(repo.orderList()));
  bool printed = false;
  for (const auto& line : console.lines())
    printed = printed || line.starts_with("exception while fetching the orders ");
  EXPECT_TRUE(printed);
}

// Online the counter reads the store's pages (newest first, ten to a page) until one reaches
// an earlier day; offline it counts the pages it kept, beside the order list's cached page.
TEST_F(PosCounterRepoTest, ADayOfTwentyTwoOrdersOverThreePagesCountsEveryOrderOnlineAndOffline) {
  openDrawer("100");
  Json orders = Json::array();
  for (int id = 1; id <= 3; ++id) orders.push_back(counterOrder(id, kYesterday, "999", "999", "cash"));
  // Eleven cash sales of 12.30 paid with 20 (7.70 handed back each), eleven card sales of 8.10.
  for (int id = 4; id < 26; ++id) {
    orders.push_back(id % 2 ? counterOrder(id, kToday, "12.30", "20", "cash")
                            : counterOrder(id, kToday, "8.10", "8.10", "card"));
  }
  store.data()["orders"] = orders;
  cacheOrders(Json::array({counterOrder(25, kToday, "12.30", "20", "cash")}));  // an older first page
  auto getOrders = [&] {
    std::size_t n = 0;
    for (const auto& r : store.received()) n += r.path == "get-orders";
    return n;
  };
  const test::DrawerFigures day{"224.4", "84.7", "224.4", "235.3", "135.3", "89.1", "135.3"};

  GlobalData::internetAvailable = true;
  EXPECT_EQ(test::await(repo.orderList()).size(), 22u);
  EXPECT_EQ(getOrders(), 3u);  // the third page reaches yesterday: no fourth is read
  auto drawer = test::await(repo.getDrawerData());
  ASSERT_TRUE(drawer);
  test::expectDrawerFigures(*drawer, day);
  test::await(repo.closeCounter("end of day"));
  EXPECT_EQ(lastBody()["drawer"],
            "drawer_note=end+of+day&opening_balance=100&today_sale=224.4&cash_sale=135.3&total_sale=224.4"
            "&card_sale=89.1&platform=vantle-app");

  // Offline, and when a page cannot be read: the kept pages, each order once.
  for (bool online : {false, true}) {
    SCOPED_TRACE(online ? "a page fails" : "offline");
    GlobalData::internetAvailable = online;
    if (online) store.scriptNext("get-orders", answer(500, "{}"));
    drawer = test::await(repo.getDrawerData());
    ASSERT_TRUE(drawer);
    test::expectDrawerFigures(*drawer, day);
  }
  // A newer order in the order list's cache counts too.
  GlobalData::internetAvailable = false;
  cacheOrders(Json::array(
      {counterOrder(26, kToday, "5", "5", "card"), counterOrder(25, kToday, "12.30", "20", "cash")}));
  std::vector<OrdersData> today = test::await(repo.orderList());
  ASSERT_EQ(today.size(), 23u);
  EXPECT_EQ(today[0].id, 26);
}

TEST_F(PosCounterRepoTest, ADayReadsAtMostTwentyPages) {
  Json orders = Json::array();
  for (int id = 1; id <= 215; ++id) orders.push_back(counterOrder(id, kToday, "1", "1", "cash"));
  store.data()["orders"] = orders;
  GlobalData::internetAvailable = true;
  EXPECT_EQ(test::await(repo.orderList()).size(), static_cast<std::size_t>(kCounterOrderPages) * 10);
  std::size_t requests = 0;
  for (const auto& r : store.received()) requests += r.path == "get-orders";
  EXPECT_EQ(requests, static_cast<std::size_t>(kCounterOrderPages));
}

}  // namespace
