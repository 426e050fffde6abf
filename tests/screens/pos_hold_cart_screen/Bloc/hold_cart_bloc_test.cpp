// The held carts' controller over a fake repository, and its repository against the loopback
// store (demo held carts 501, 502 with a custom line, 503) and a real box.

#include "screens/pos_hold_cart_screen/Bloc/hold_cart_bloc.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "screens/bloc_store_fixture.h"
#include "support/sale_inputs.h"
#include "support/state_recorder.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;
using fake_store::ScriptedAnswer;

namespace {

// Checks the held carts in two layers. The controller runs over a fake repository built from
// held() entries, and its emitted states are compared as a short string of letters. The real
// repository then works against the loopback store and a box, where request bodies and stored keys
// are compared. The thread between them is the restore: it fills the cart, hides the held cart
// from the copy and notes its id as waiting to be deleted, until a later sending succeeds.
HoldCartDataModel held(std::int64_t id, const std::string& note) {
  HoldCartDataModel h;
  h.id = JsonValue(id);
  h.cartData = HoldCart{};
  h.cartData->holdData = HoldData{};
  h.cartData->holdData->note = note;
  return h;
}

// Answers from its public fields and records what it was asked, so a test sets the fields, sends
// an event and reads the records. The failure flags make a call throw.
class FakeHoldRepo : public HoldCartRepo {
 public:
  Task<std::vector<HoldCartDataModel>> getHoldCartCache() override {
    // Thrown inside a coroutine, so the error stays in the task and reaches the controller when it
    // awaits, as a real read failure would.
    if (cacheFails) throw std::runtime_error("damaged copy");
    co_return cache;
  }
  Task<void> sendPendingDeletes() override {
    ++pendingSends;
    co_return;
  }
  Task<std::vector<HoldCartDataModel>> getHoldCartData() override {
    ++gets;
    if (liveFails) throw std::runtime_error("Connection refused");
    co_return live;
  }
  Task<JsonValue> deleteHoldCartData(JsonValue id) override {
    // Recorded before the failure is thrown, so a failed delete also leaves its trace here.
    deleted.push_back(id);
    if (deleteFails) throw std::runtime_error("offline");
    co_return deleteAnswer;
  }
  Task<void> addOrderToCart(std::optional<std::vector<CartModel>> lines, JsonValue id) override {
    // Keeps the number of lines and the id; a held cart without lines is recorded with 0.
    restored.emplace_back(lines.value_or(std::vector<CartModel>{}).size(), id);
    co_return;
  }
  Task<std::vector<HoldCartDataModel>> getFilteredOrders(std::string text) override {
    searched.push_back(text);
    std::vector<HoldCartDataModel> out;
    for (const auto& h : cache)
      if (h.cartData->holdData->note->find(text) != std::string::npos) out.push_back(h);
    co_return out;
  }
  Task<bool> cartHasLines() override { co_return hasLines; }

  std::vector<HoldCartDataModel> cache, live;
  bool cacheFails = false, liveFails = false, deleteFails = false, hasLines = false;
  JsonValue deleteAnswer = JsonValue(Json{{"success", true}});
  int gets = 0, pendingSends = 0;
  std::vector<JsonValue> deleted;
  std::vector<std::pair<std::size_t, JsonValue>> restored;
  std::vector<std::string> searched;
};

class HoldCartBlocTest : public BlocFixture {
 protected:
  void SetUp() override {
    BlocFixture::SetUp();
    repo = std::make_shared<FakeHoldRepo>();
    bloc = std::make_unique<HoldCartBloc>(repo);
    // Attached after the controller is built. The recorder holds what is emitted from then on, so
    // the first restore's trace begins with "Q" and not with an initial state.
    log = std::make_unique<StateRecorder<HoldCartBloc>>(*bloc);
  }
  void send(HoldCartEvents e) {
    bloc->add(std::move(e));
    // One piece of work may queue the next, so several rounds are run. The number is fixed because
    // some events emit no state at all that could be waited for.
    for (int i = 0; i < 5; ++i) runPendingWork();
  }
  // The states as letters: I initial, L loading, S<n> success with n entries, D deleted,
  // E error, A added, Q the replace question.
  std::string trace() const {
    std::string out;
    for (const auto& s : log->states) {
      if (std::holds_alternative<HoldCartInitialStates>(s)) out += "I ";
      if (std::holds_alternative<HoldCartLoadingState>(s)) out += "L ";
      if (auto* ok = std::get_if<HoldCartSuccessState>(&s))
        out += "S" + std::to_string(ok->holdCartList.size()) + " ";
      if (std::holds_alternative<HoldCartItemDeleteState>(s)) out += "D ";
      if (std::holds_alternative<HoldCartErrorState>(s)) out += "E ";
      if (std::holds_alternative<HoldOrderAddedToCartState>(s)) out += "A ";
      if (std::holds_alternative<HoldCartReplaceQuestionState>(s)) out += "Q ";
    }
    return out;
  }
  std::shared_ptr<FakeHoldRepo> repo;
  std::unique_ptr<HoldCartBloc> bloc;
  // Declared last and so destroyed first, while the controller it listens to still exists.
  std::unique_ptr<StateRecorder<HoldCartBloc>> log;
};

TEST_F(HoldCartBlocTest, LoadingShowsTheCopyThenTheServersList) {
  // With a copy and a connection, the copy is shown before loading starts: two stored and three
  // live entries give "S2 L S3". If the server fails, the copy is emitted again after the loading
  // state, or the initial state when there is no copy. Offline, the server is not asked.
  struct Case {
    const char* what;
    int cached;
    bool online, cacheFails, liveFails;
    std::string trace;
    int gets;
  };
  const Case cases[] = {
      {"stored, then live", 2, true, false, false, "S2 L S3 ", 1},
      {"nothing stored, server failing", 0, true, false, true, "L I ", 1},
      {"stored, server failing", 2, true, false, true, "S2 L S2 ", 1},
      {"an unreadable copy counts as empty", 0, true, true, false, "L S3 ", 1},
      {"offline with a copy", 2, false, false, false, "S2 ", 0},
      {"offline without a copy", 0, false, false, false, "I ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one controller and one fake, so the recorded states, the counter and the
    // lists are reset for each.
    log->states.clear();
    repo->gets = 0;
    repo->cache.clear();
    for (int i = 0; i < c.cached; ++i) repo->cache.push_back(held(i, "n"));
    repo->live = {held(7, "a"), held(8, "b"), held(9, "c")};
    repo->cacheFails = c.cacheFails;
    repo->liveFails = c.liveFails;
    GlobalData::internetAvailable = c.online;
    send(FetchHoldCartEvent{});
    EXPECT_EQ(trace(), c.trace);
    EXPECT_EQ(repo->gets, c.gets);
  }
  EXPECT_TRUE(consoleHas("Error fetching live hold cart: Connection refused"));
}

TEST_F(HoldCartBlocTest, DeleteAnswersDecideTheState) {
  struct Case {
    Json answer;
    bool fails;
    std::string trace;
  };
  // A true "success" gives the deleted state; false or no such key gives the error state. A
  // "success" that is not a boolean, an answer that is not an object and a failed call leave the
  // states as they were.
  const Case cases[] = {
      {{{"success", true}}, false, "D "}, {{{"success", false}}, false, "E "},
      {{{"message", "?"}}, false, "E "},  {{{"success", "yes"}}, false, ""},
      {Json::array(), false, ""},         {{{"success", true}}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    log->states.clear();
    repo->deleteAnswer = JsonValue(c.answer);
    repo->deleteFails = c.fails;
    send(DeleteHoldCartItemEvent{JsonValue(std::int64_t{501})});
    EXPECT_EQ(trace(), c.trace);
  }
}

TEST_F(HoldCartBlocTest, ARestoreAsksBeforeReplacingACartWithLines) {
  CartModel l = test::cartLine(1, "10", 1);
  // The event keeps the list position and the held cart's id, and both come back in the added
  // state, so the screen can tell which entry was restored.
  AddDataToCartEvent add{std::vector<CartModel>{l}, 1, JsonValue("502")};
  repo->hasLines = true;
  send(add);
  EXPECT_EQ(trace(), "Q ");
  EXPECT_TRUE(repo->restored.empty());
  // The question carries the whole request. Confirming means setting the flag on that copy and
  // sending it again, so nothing has to be gathered anew.
  auto question = std::get<HoldCartReplaceQuestionState>(log->states[0]).request;
  question.replaceConfirmed = true;
  // A discount the restored cart cannot carry goes.
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "10"}};
  send(question);
  EXPECT_EQ(trace(), "Q A ");
  auto added = std::get<HoldOrderAddedToCartState>(log->states[1]);
  EXPECT_EQ(added.position, 1);
  EXPECT_EQ(added.holdCartId, JsonValue("502"));
  EXPECT_TRUE(added.discountRemoved);
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  ASSERT_EQ(repo->restored.size(), 1u);
  EXPECT_EQ(repo->restored[0].second, JsonValue("502"));

  // An empty cart is replaced without asking; a discount that fits stays.
  repo->hasLines = false;
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "2"}};
  // The original event, still without confirmation: with no lines in the cart it goes straight
  // through.
  send(add);
  EXPECT_EQ(trace(), "Q A A ");
  EXPECT_FALSE(std::get<HoldOrderAddedToCartState>(log->states[2]).discountRemoved);
  EXPECT_FALSE(GlobalData::data().currentDiscount().empty());
}

TEST_F(HoldCartBlocTest, ASearchWithoutMatchesKeepsTheListShown) {
  repo->cache = {held(1, "anna picks up"), held(2, "gift for brown")};
  send(SearchHoldOrderEvent{"ANNA"});
  EXPECT_EQ(trace(), "S1 ");
  send(SearchHoldOrderEvent{"nobody"});
  // The trace has not grown: a search without a match emits nothing, although the repository was
  // asked.
  EXPECT_EQ(trace(), "S1 ");
  EXPECT_EQ(repo->searched, (std::vector<std::string>{"anna", "nobody"}));
}

// ---- HoldCartRepoMain against the loopback store.

class HoldCartRepoTest : public BlocFixture {
 protected:
  std::vector<std::int64_t> ids(const std::vector<HoldCartDataModel>& list) {
    std::vector<std::int64_t> out;
    // Needs ids that are whole numbers, since the optional result is read without a check.
    for (const auto& h : list) out.push_back(*wholeHoldCartId(h.id));
    return out;
  }
  HoldCartRepoMain repo;
};

TEST_F(HoldCartRepoTest, TheLiveListBecomesTheCashiersCopy) {
  appStoragePref().setUserId("1");
  EXPECT_TRUE(await(repo.getHoldCartCache()).empty());
  auto live = await(repo.getHoldCartData());
  EXPECT_EQ(ids(live), (std::vector<std::int64_t>{501, 502, 503}));
  // The body is compared as text, so the order of the keys and the types count: the outlet goes
  // out as text, the cashier as a number.
  EXPECT_EQ(server->received().back().body,
            R"({"hold_cart":{"outlet_id":"1","cashier":1},"action":"get","logged_in_user_id":1})");
  EXPECT_EQ(ids(await(repo.getHoldCartCache())), (std::vector<std::int64_t>{501, 502, 503}));
  // Another cashier has a copy of their own.
  appStoragePref().setUserId("2");
  // The user id takes part in where the copy is kept, so changing it is enough to find nothing.
  EXPECT_TRUE(await(repo.getHoldCartCache()).empty());
}

TEST_F(HoldCartRepoTest, SearchIgnoresLetterCaseAndFindsInsideTheNote) {
  // Fills the stored copy before the searches that follow.
  await(repo.getHoldCartData());
  EXPECT_EQ(ids(await(repo.getFilteredOrders("brown"))), std::vector<std::int64_t>{502});
  EXPECT_EQ(ids(await(repo.getFilteredOrders("pick"))), std::vector<std::int64_t>{501});
  EXPECT_EQ(ids(await(repo.getFilteredOrders(""))).size(), 3u);
  EXPECT_TRUE(await(repo.getFilteredOrders("zzz")).empty());
}

TEST_F(HoldCartRepoTest, ARestoreTakesExactlyThatHeldCartAndRoutesCustomLines) {
  auto live = await(repo.getHoldCartData());
  // The second entry is held cart 502, with one regular line and one custom line, so both
  // destinations get something.
  const HoldCartDataModel& gift = live[1];
  ASSERT_EQ(gift.cartData->cartData->size(), 2u);
  await(repo.addOrderToCart(gift.cartData->cartData, gift.id));
  auto regular = await(QuarnManager::db().getCartProductList());
  auto custom = await(QuarnManager::db().getCartCustomProductList());
  ASSERT_EQ(regular.size(), 1u);
  EXPECT_EQ(regular[0].productId, 103);
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(custom[0].name, "Gift wrapping");
  // The restored cart is hidden from the copy at once, before any delete is sent; its id waits
  // under the pending key.
  EXPECT_EQ(ids(await(repo.getHoldCartCache())), (std::vector<std::int64_t>{501, 503}));
  EXPECT_EQ(stored(QuarnConstants::keys().holdCartPendingDeleteKey()), "[502]");
  // A held cart without lines restores an empty cart.
  await(repo.addOrderToCart(std::nullopt, live[0].id));
  // The two lines of the first restore are gone too, so a restore replaces the cart and does not
  // add to it.
  EXPECT_TRUE(await(readCartLines()).empty());
}

TEST_F(HoldCartRepoTest, ARestoreWhoseDeleteFailedStaysHiddenAcrossARestart) {
  auto live = await(repo.getHoldCartData());
  await(repo.addOrderToCart(live[0].cartData->cartData, live[0].id));
  server->scriptNext("sync-hold-cart",
                     ScriptedAnswer{503, "application/json", R"({"message":"offline"})", {}});
  // The refused delete leaves 501 waiting, and the rest of the test depends on that.
  EXPECT_ANY_THROW(await(repo.deleteHoldCartData(live[0].id)));
  // A new repository, as after a restart: the copy and the server still know 501.
  HoldCartRepoMain restarted;
  EXPECT_EQ(ids(await(restarted.getHoldCartCache())), (std::vector<std::int64_t>{502, 503}));
  // The earlier requests are dropped, so the two bodies counted below belong to the restarted
  // repository alone.
  server->clearReceived();
  EXPECT_EQ(ids(await(restarted.getHoldCartData())), (std::vector<std::int64_t>{502, 503}));
  // The waiting delete went first, then the list.
  auto bodies = bodiesTo("sync-hold-cart");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["action"], "delete");
  EXPECT_EQ(bodies[0]["hold_cart"]["database_id"], 501);
  EXPECT_EQ(bodies[1]["action"], "get");
  EXPECT_EQ(stored(QuarnConstants::keys().holdCartPendingDeleteKey()), "[]");
}

TEST_F(HoldCartRepoTest, OverlappingSendingsDeleteEachWaitingHeldCartOnceAndAFailureWaitsOn) {
  auto live = await(repo.getHoldCartData());
  await(repo.addOrderToCart(live[0].cartData->cartData, live[0].id));
  await(repo.addOrderToCart(live[2].cartData->cartData, live[2].id));
  ASSERT_EQ(stored(QuarnConstants::keys().holdCartPendingDeleteKey()), "[501,503]");
  server->clearReceived();
  // The connection's return and a load of the list ask at the same time.
  server->scriptNext("sync-hold-cart",
                     ScriptedAnswer{503, "application/json", R"({"message":"offline"})", {}});
  // The three calls are started without awaiting any of them, so they overlap. The single scripted
  // 503 meets the first request to arrive, the delete of 501.
  Task<void> first = repo.sendPendingDeletes();
  Task<std::vector<HoldCartDataModel>> load = repo.getHoldCartData();
  Task<void> second = repo.sendPendingDeletes();
  await(second);
  EXPECT_EQ(ids(await(load)), std::vector<std::int64_t>{502});
  // The second sending has been awaited and the first is already done, so the later one did not
  // overtake it.
  ASSERT_TRUE(first.done());
  std::vector<Json> deletes;
  for (const Json& body : bodiesTo("sync-hold-cart"))
    if (body["action"] == "delete") deletes.push_back(body["hold_cart"]["database_id"]);
  // 501 failed once and was sent again by the next sending; 503 went once.
  EXPECT_EQ(deletes, (std::vector<Json>{501, 503, 501}));
  EXPECT_EQ(stored(QuarnConstants::keys().holdCartPendingDeleteKey()), "[]");
  EXPECT_TRUE(consoleHas("The held cart 501 is still to be deleted: "));
  server->clearReceived();
  await(repo.sendPendingDeletes());
  EXPECT_TRUE(bodiesTo("sync-hold-cart").empty()) << "nothing waits";
}

TEST_F(HoldCartRepoTest, NoDeleteIsSentWithoutAWholeNumberId) {
  // Null, words, a fraction and an object all fail with an exception before a request is made, so
  // the store is not asked to delete something undefined.
  for (JsonValue id : {JsonValue(), JsonValue("abc"), JsonValue(1.5), JsonValue(Json::object())}) {
    EXPECT_THROW(await(repo.deleteHoldCartData(id)), std::invalid_argument) << id.textForm();
  }
  EXPECT_TRUE(bodiesTo("sync-hold-cart").empty());
  // Text that holds a whole number is accepted and sent as a number: "503" becomes 503 in the
  // body.
  JsonValue answer = await(repo.deleteHoldCartData(JsonValue("503")));
  EXPECT_EQ(answer.json()["success"], true);
  EXPECT_EQ(
      server->received().back().body,
      R"({"hold_cart":{"database_id":503,"outlet_id":"1","cashier":1},"action":"delete","logged_in_user_id":1})");
}

TEST_F(HoldCartRepoTest, AnUnreadableCopyFailsWithItsLine) {
  store(QuarnConstants::keys().holdCartBoxKey(), "{broken");
  // The repository passes the failure on and does not report an empty list. Treating it as empty
  // is left to the controller, as the unreadable copy among its loading cases shows.
  EXPECT_ANY_THROW(await(repo.getHoldCartCache()));
  EXPECT_TRUE(consoleHas("Error fetching hold cart "));
  store(QuarnConstants::keys().holdCartBoxKey(), "\"null\"");
}

}  // namespace
