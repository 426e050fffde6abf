// The "Hold Order" tab under Xvfb against the loopback store's demo held carts (501, 502 with
// a custom line, 503): the stored list then the live one, a failing server without a copy,
// the search, a restore after the list changed, the replace question, and an offline restore
// that stays hidden across a restart and is deleted once when the connection returns.

#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/app_text_field.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_dashboard_screen/widgets/counter_drawer_alert.h"
#include "screens/pos_hold_cart_screen/views/hold_cart_screen.h"
#include "screens_fixture.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;
using fake_store::ScriptedAnswer;

namespace {

class HoldCartTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    markerRoute("/posCartScreen");
    signInDirectly();
    useFakeNetwork();
    counterAlertShown() = false;
    GlobalData::data().currentDiscount() = Json::object();
  }
  void openHeldCarts() {
    start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 1}, {"showCounterAlert", false}}, 900, 900);
    ASSERT_NE(screen(), nullptr);
  }
  HoldCartScreen* screen() { return dynamic_cast<HoldCartScreen*>(byName("holdCartScreen")); }
  std::vector<std::int64_t> shown() {
    std::vector<std::int64_t> ids;
    if (!screen()) return ids;
    for (const auto& h : screen()->holdCartList()) ids.push_back(*wholeHoldCartId(h.id));
    return ids;
  }
  bool shows(std::vector<std::int64_t> ids) {
    return waitFor([&] { return shown() == ids && !screen()->isLoading(); });
  }
  void storeCopy(const std::vector<int>& indices) {
    Json list = Json::array();
    for (int i : indices) list.push_back(store->data()["holdCarts"][i]);
    await(QuarnManager::db().addBox(QuarnValue(toJsonText(list)), QuarnConstants::keys().holdCartBoxKey()));
  }
  // The card's "Add" or "Delete" of the held cart at that place of the list shown.
  void press(std::size_t card, const char* button) {
    auto cards = findAllByName(*byName("holdCartList"), "holdCartCard");
    ASSERT_GT(cards.size(), card);
    click(*findByName(*cards[card], button));
    settle();
  }
  std::vector<Json> deletes() {
    std::vector<Json> out;
    for (const auto& r : requestsTo("sync-hold-cart")) {
      Json body = parseJsonText(r.body);
      if (body["action"] == "delete") out.push_back(body["hold_cart"]["database_id"]);
    }
    return out;
  }
  // "Add" on the card while the server cannot be reached: the cart page opens, the delete
  // fails and waits.
  void restoreWhileOffline(std::size_t card) {
    GlobalData::internetAvailable = false;
    store->scriptNext("sync-hold-cart",
                      ScriptedAnswer{503, "application/json", R"({"message":"offline"})", {}});
    const std::size_t before = requestsTo("sync-hold-cart").size();
    press(card, "pairFirst");
    ASSERT_TRUE(waitFor([&] { return topName() == "/posCartScreen"; }));
    ASSERT_TRUE(waitFor([&] { return requestsTo("sync-hold-cart").size() == before + 1; }));
    settle();
  }
  // A new window with new app-wide controllers, on the held carts' tab.
  void restart(NetworkState state) {
    closeScene();
    store->clearReceived();
    net->state = state;
    GlobalData::internetAvailable = !hasNoConnection(state);
    openHeldCarts();
  }
  // The held carts whose delete waits.
  std::vector<std::int64_t> waiting() { return await(QuarnManager::db().getHoldCartPendingDeletes()); }
};

TEST_F(HoldCartTest, TheStoredListShowsAtOnceThenTheServersList) {
  storeCopy({2});
  store->scriptNext("sync-hold-cart", ScriptedAnswer{200, "application/json", "", {}});
  // The first answer is held back: the stored list shows under the loader meanwhile.
  bool seenStored = false;
  afterPush = [&] {};
  openHeldCarts();
  ASSERT_TRUE(waitFor([&] {
    if (shown() == std::vector<std::int64_t>{503}) seenStored = true;
    return !requestsTo("sync-hold-cart").empty();
  }));
  EXPECT_TRUE(seenStored);
  // An empty answer fails the load: the stored list stays and the loader goes.
  EXPECT_TRUE(shows({503}));
  EXPECT_TRUE(consoleHas("Error fetching live hold cart: "));
  // The next load brings the server's list.
  NotifyCenter::instance().post(topics::kNotifyHoldCartUpdate);
  EXPECT_TRUE(shows({501, 502, 503}));
  EXPECT_NE(textOf(*byName("holdCartWhen")).find("2:05:09 PM"), std::string::npos);
  shoot("hold-carts-light");
  setDark(true);
  shoot("hold-carts-dark");
}

TEST_F(HoldCartTest, AFailingServerWithoutACopyShowsTheEmptyView) {
  store->scriptNext("sync-hold-cart", ScriptedAnswer{500, "application/json", R"({"message":"down"})", {}});
  openHeldCarts();
  ASSERT_TRUE(waitFor([&] { return !requestsTo("sync-hold-cart").empty() && !screen()->isLoading(); }));
  settle();
  EXPECT_TRUE(shown().empty());
  EXPECT_NE(findByText(*screen(), "No Data Found!!"), nullptr);
  EXPECT_FALSE(isShown(*byName("holdCartSearch")));
}

TEST_F(HoldCartTest, SearchByNoteKeepsTheListWhenNothingMatches) {
  openHeldCarts();
  ASSERT_TRUE(shows({501, 502, 503}));
  auto* search = dynamic_cast<AppTextField*>(byName("holdCartSearch"));
  search->setText("BROWN");
  EXPECT_TRUE(shows({502}));
  search->setText("nobody wrote this");
  settle();
  EXPECT_EQ(shown(), std::vector<std::int64_t>{502});
  search->setText("");
  EXPECT_TRUE(shows({501, 502, 503}));
}

TEST_F(HoldCartTest, ARestoreAfterTheListChangedDeletesThatHeldCart) {
  openHeldCarts();
  ASSERT_TRUE(shows({501, 502, 503}));
  dynamic_cast<AppTextField*>(byName("holdCartSearch"))->setText("gift");
  ASSERT_TRUE(shows({502}));
  // 502 is first in the list shown, and second in the full list.
  press(0, "pairFirst");
  ASSERT_TRUE(waitFor([&] { return topName() == "/posCartScreen"; }));
  ASSERT_TRUE(waitFor([&] { return deletes().size() == 1; }));
  EXPECT_EQ(deletes()[0], 502);
  auto lines = await(readCartLines());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].type, "custom");
  // The delete succeeded: the list is fetched again without it.
  navigator->pop();
  EXPECT_TRUE(shows({501, 503}));
}

TEST_F(HoldCartTest, ReplacingACartWithLinesIsAskedFirst) {
  CartModel mug = test::cartLine(103, "7.00", 4);
  ASSERT_TRUE(await(addDataToCart(mug)));
  openHeldCarts();
  ASSERT_TRUE(shows({501, 502, 503}));
  press(0, "pairFirst");
  ASSERT_TRUE(waitFor([&] { return byName("replaceCartDialog") != nullptr; }));
  EXPECT_NE(findByText(*byName("replaceCartDialog"), "Replace the current cart?"), nullptr);
  shoot("hold-replace-question-light");
  click(*findByName(*byName("replaceCartDialog"), "pairFirst"));  // Cancel
  settle();
  EXPECT_EQ(await(readCartLines())[0].quantity, 4);
  EXPECT_TRUE(deletes().empty());
  press(0, "pairFirst");
  ASSERT_TRUE(waitFor([&] { return byName("replaceCartDialog") != nullptr; }));
  click(*findByName(*byName("replaceCartDialog"), "pairSecond"));  // Replace
  ASSERT_TRUE(waitFor([&] { return topName() == "/posCartScreen"; }));
  auto lines = await(readCartLines());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].productId, 101);
}

TEST_F(HoldCartTest, AnOfflineRestoreStaysHiddenAcrossARestartAndIsDeletedOnceTheConnectionReturns) {
  openHeldCarts();
  ASSERT_TRUE(shows({501, 502, 503}));
  restoreWhileOffline(2);
  restart(NetworkState{"none"});
  EXPECT_TRUE(shows({501, 502}));
  EXPECT_TRUE(requestsTo("sync-hold-cart").empty());
  // The connection returns: the waiting delete goes out by itself, without a reload.
  net->change(NetworkState{"wifi"});
  ASSERT_TRUE(waitFor([&] { return deletes().size() == 1; }));
  EXPECT_EQ(deletes()[0], 503);
  EXPECT_TRUE(waitFor([&] { return waiting().empty(); }));
  // Another change to online finds nothing waiting.
  net->change(NetworkState{"ethernet"});
  settle();
  EXPECT_EQ(deletes().size(), 1u);
  EXPECT_EQ(shown(), (std::vector<std::int64_t>{501, 502}));
  // The store no longer lists it.
  NotifyCenter::instance().post(topics::kNotifyHoldCartUpdate);
  EXPECT_TRUE(shows({501, 502}));
  EXPECT_EQ(deletes().size(), 1u);
}

TEST_F(HoldCartTest, AStartOnlineSendsTheWaitingDeleteOnceBeforeTheList) {
  openHeldCarts();
  ASSERT_TRUE(shows({501, 502, 503}));
  restoreWhileOffline(0);
  // Online from the start, on the held carts' tab: the connection's first answer and the
  // page's load both ask for the waiting deletes.
  restart(NetworkState{"wifi"});
  EXPECT_TRUE(shows({502, 503}));
  ASSERT_TRUE(waitFor([&] { return waiting().empty(); }));
  settle();
  EXPECT_EQ(deletes(), std::vector<Json>{501});
  auto bodies = requestsTo("sync-hold-cart");
  ASSERT_GE(bodies.size(), 2u);
  EXPECT_EQ(parseJsonText(bodies[0].body)["action"], "delete");
}

}  // namespace
