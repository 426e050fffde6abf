// The customers' controller and repository on the loopback store: the request bodies, the
// cache before the live list and the default customer stored from it, answers that must not
// replace the cache, the local search, the delete outcomes, the default customer chosen here
// (and how long it holds: across the store's lists, a sale and a held cart), and the one answer
// a resync waits for.

#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "quarn/quarn.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_repo.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_repo.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"
#include "screens/support/loopback_store.h"
#include "support/answer_log.h"
#include "support/state_recorder.h"
#include "support/test_env.h"

using namespace till;
using till::test::StateRecorder;
using Json = nlohmann::ordered_json;

namespace {

using CustomerRecorder = StateRecorder<PosCustomerBloc>;

// A complete record as the service lists it. `isDefault` is the text "0" or "1", and "1" marks the
// store's default customer.
Json customer(int id, const std::string& first, const std::string& email, const std::string& user,
              const char* isDefault = "0") {
  return Json{{"id", id},
              {"email", email},
              {"first_name", first},
              {"last_name", "Test"},
              {"username", user},
              {"avatar_url", ""},
              {"coupons", Json::array()},
              {"billing", nullptr},
              {"shipping", nullptr},
              {"is_true", "1"},
              {"default_customer", isDefault}};
}

// Runs the real controller and repository against a loopback store and records each state. Tests
// drive it through send(), then compare the recorded states, the request bodies and the stored
// values.
struct CustomerFixture {
  // A fetch the resynchronisation asks for; its answer joins posts().
  FetchCustomerListEvent resync() { return FetchCustomerListEvent{resyncAnswers.ask()}; }
  // One entry for each answer given to a resync, so comparing with a vector of one element checks
  // that the answer came exactly once.
  std::vector<bool> posts() const { return resyncAnswers.answers(); }
  // Sends the event and waits for the number of states it brings.
  void send(PosCustomerEvents event, std::size_t states) {
    // The target is fixed before the event is added, so a state that comes at once is counted too.
    std::size_t until = recorder.states.size() + states;
    bloc.add(std::move(event));
    EXPECT_TRUE(test::runUntil([&] { return recorder.states.size() >= until; }));
    // The wait ends as soon as enough states are there. These extra turns let a surplus state
    // arrive, which a later comparison of kinds() would then catch.
    for (int i = 0; i < 5; ++i) runPendingWork();
  }
  // A customer without a first name appears as "", so the list keeps its length.
  std::vector<std::string> names(const std::vector<CustomersData>& list) const {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.firstName.value_or(""));
    return out;
  }
  const FetchCustomerSuccessState* lastList() const {
    // Searched from the end, as a failure state may follow the list. The result points into the
    // recorder's states, so use it before sending the next event; it is null when no list was
    // shown.
    for (auto it = recorder.states.rbegin(); it != recorder.states.rend(); ++it) {
      if (auto* s = std::get_if<FetchCustomerSuccessState>(&*it)) return s;
    }
    return nullptr;
  }

  // The order of the members matters: the recorder is destroyed before the controller it watches,
  // and the controller before the store it talks to.
  test::LoopbackStore loopback;
  PosCustomerBloc bloc{std::make_unique<PosCustomerRepoMain>()};
  CustomerRecorder recorder{bloc};
  test::AnswerLog resyncAnswers;
};

TEST(PosCustomerRepo, SendsTheBodiesTheServiceExpects) {
  CustomerFixture f;
  // Two states, loading and the list, since nothing is cached yet.
  f.send(FetchCustomerListEvent{}, 2);
  // Three states: loading, deleted and the list without the customer.
  f.send(DeletePosCustomerEvent{202}, 3);
  EXPECT_EQ(f.loopback.bodiesTo("get-customers")[0], (Json{{"logged_in_user_id", 1}, {"page", 0}}));
  EXPECT_EQ(f.loopback.bodiesTo("delete-customer")[0], (Json{{"logged_in_user_id", 1}, {"customer", 202}}));
  // A user id that is no integer: the fetch is not sent, the delete goes without it.
  appStoragePref().setUserId("abc");
  // Without this, index 0 below would still be the delete sent with a valid user id.
  f.loopback.server.clearReceived();
  f.send(FetchCustomerListEvent{}, 2);
  EXPECT_TRUE(f.loopback.bodiesTo("get-customers").empty());
  ASSERT_NE(f.recorder.last<FetchCustomerFailureState>(), nullptr);
  EXPECT_EQ(f.recorder.last<FetchCustomerFailureState>()->message, "Something went wrong!!");
  f.send(DeletePosCustomerEvent{203}, 3);
  EXPECT_EQ(f.loopback.bodiesTo("delete-customer")[0], (Json{{"customer", 203}}));
}

TEST(PosCustomerBloc, ShowsTheCacheThenTheLiveListAndStoresTheServersDefault) {
  struct Row {
    const char* what;
    std::vector<const char*> marks;
    std::optional<int> storedDefault;  // id stored afterwards
  };
  // With no mark the earlier default (900) stays, and with two marks the first in the list wins.
  const Row rows[] = {
      {"none marked", {"0", "0"}, 900},
      {"one marked", {"0", "1"}, 2},
      {"two marked", {"1", "1"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CustomerFixture f;
    // The cached name differs from the live ones, so each recorded list shows where it came from.
    f.loopback.store("/get_customer_box_name",
                     QuarnValue(Json::array({customer(9, "Cached", "c@x.io", "c")}).dump()));
    f.loopback.store("default_customer_box", QuarnValue(customer(900, "Earlier", "e@x.io", "e").dump()));
    Json live = Json::array({customer(1, "Ana", "a@x.io", "ana", row.marks[0]),
                             customer(2, "Ben", "b@x.io", "ben", row.marks[1])});
    f.loopback.scriptNext("get-customers", live.dump());
    // Three states: loading, the cached list, the live list.
    f.send(f.resync(), 3);
    ASSERT_EQ(f.recorder.kinds(),
              (CustomerRecorder::kindsOf<CustomerListLoadingState, FetchCustomerSuccessState,
                                         FetchCustomerSuccessState>()));
    EXPECT_EQ(f.names(std::get<FetchCustomerSuccessState>(f.recorder.states[1]).customers),
              std::vector<std::string>{"Cached"});
    EXPECT_EQ(f.names(std::get<FetchCustomerSuccessState>(f.recorder.states[2]).customers),
              (std::vector<std::string>{"Ana", "Ben"}));
    // The cached list must not answer the resync: there is one answer, and it follows the live
    // list.
    EXPECT_EQ(f.posts(), std::vector<bool>{true});
    EXPECT_EQ(Json::parse(*f.loopback.stored("/get_customer_box_name")), live);
    // The default may be written after the last state, so it is awaited. A missing value reads as
    // id 0, which no row expects.
    ASSERT_TRUE(test::runUntil([&] {
      return Json::parse(f.loopback.stored("default_customer_box").value_or("{}")).value("id", 0) ==
             *row.storedDefault;
    }));
  }
}

TEST(PosCustomerBloc, AnAnswerThatIsNoCustomerListKeepsTheCache) {
  struct Row {
    const char* what;
    int status;
    std::string body;
  };
  // All but the last have status 200, so the content and not just the status must decide. An empty
  // list counts as a failure as well.
  const Row rows[] = {
      {"an object", 200, R"({"message":"maintenance"})"},
      {"a list with a number", 200, "[1]"},
      {"a customer with a text id", 200, R"([{"id":"abc"}])"},
      {"an empty list", 200, "[]"},
      {"HTTP 500", 500, "{}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CustomerFixture f;
    std::string cache = Json::array({customer(9, "Cached", "c@x.io", "c")}).dump();
    f.loopback.store("/get_customer_box_name", QuarnValue(cache));
    f.loopback.scriptNext("get-customers", row.body, row.status);
    // Loading, the cached list, then the failure; the list on show is still the cached one.
    f.send(f.resync(), 3);
    ASSERT_NE(f.recorder.last<FetchCustomerFailureState>(), nullptr);
    EXPECT_EQ(f.recorder.last<FetchCustomerFailureState>()->message, "Something went wrong!!");
    EXPECT_EQ(f.names(f.lastList()->customers), std::vector<std::string>{"Cached"});
    // For an empty list only the shown customers are checked, not what is left in storage.
    if (std::string(row.what) != "an empty list") {
      EXPECT_EQ(f.loopback.stored("/get_customer_box_name"), cache);
    }
    EXPECT_EQ(f.posts(), std::vector<bool>{false});
  }
}

// Being offline is no failure here: the page gets a list either way, and only the resync learns,
// through false, that nothing was fetched.
TEST(PosCustomerBloc, OfflineShowsTheCacheOrAnEmptyListAndAnswersAResyncWithFalse) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "nothing cached");
    CustomerFixture f;
    if (cached)
      f.loopback.store("/get_customer_box_name",
                       QuarnValue(Json::array({customer(9, "Cached", "c@x.io", "c")}).dump()));
    GlobalData::internetAvailable = false;
    // One state fewer than online, because no live list follows.
    f.send(f.resync(), 2);
    EXPECT_EQ(f.recorder.kinds(),
              (CustomerRecorder::kindsOf<CustomerListLoadingState, FetchCustomerSuccessState>()));
    EXPECT_EQ(f.lastList()->customers.size(), cached ? 1u : 0u);
    EXPECT_TRUE(f.loopback.bodiesTo("get-customers").empty());
    EXPECT_EQ(f.posts(), std::vector<bool>{false});
  }
}

TEST(PosCustomerBloc, SearchesTheCacheWithoutRegardToLetterCase) {
  CustomerFixture f;
  // "ann" meets each searched field once: Anna by first name, Jo only by the email JOANNE, Zed
  // only by the username Ann2. The record with nothing but an id checks that missing fields do no
  // harm; it is found by the empty query alone.
  Json cache = Json::array({customer(1, "Anna", "anna@x.io", "a1"), customer(2, "Jo", "JOANNE@x.io", "jo"),
                            customer(3, "Zed", "z@x.io", "Ann2"), customer(4, "Bob", "bob@x.io", "bob"),
                            Json{{"id", 5}}, customer(6, "Émile", "e@x.io", "em")});
  f.loopback.store("/get_customer_box_name", QuarnValue(cache.dump()));
  struct Row {
    std::string query;
    std::vector<std::string> found;
  };
  const Row rows[] = {
      {"ann", {"Anna", "Jo", "Zed"}},
      {"ANN", {"Anna", "Jo", "Zed"}},
      {"", {"Anna", "Jo", "Zed", "Bob", "", "Émile"}},
      {"éMI", {"Émile"}},
      {"nobody", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query);
    f.send(SearchPosCustomerEvent{row.query}, 2);
    EXPECT_EQ(f.names(f.lastList()->customers), row.found);
  }
  // The whole search works on the cache, without a single request.
  EXPECT_TRUE(f.loopback.server.received().empty());
}

TEST(PosCustomerBloc, DeleteOutcomes) {
  struct Row {
    const char* what;
    bool online;
    bool centralized;
    std::optional<std::string> answer;  // none: the store's own
    std::vector<std::size_t> kinds;
    std::string message;  // of the failure, if any
  };
  const auto kinds = [](auto... k) { return std::vector<std::size_t>{k...}; };
  // These numbers are compared directly with recorder.kinds(), unlike the other tests, which
  // derive theirs with kindsOf. They have to change along with the order of the state types.
  const std::size_t L = 1, S = 2, F = 3, D = 4;
  // Offline, the failure is the only state. Online, a refusal with a readable answer is followed
  // by the list again, while an empty answer ends with the failure. An answer that says neither
  // yes nor no counts as deleted.
  const Row rows[] = {
      {"offline", false, false, std::nullopt, kinds(F), "Internet Connection Required for this process."},
      {"offline, centralized", false, true, std::nullopt, kinds(F),
       "Cannot process orders with centralized inventory at offline mode."},
      {"deleted", true, false, std::nullopt, kinds(L, D, S), ""},
      {"no such customer", true, false, R"({"success":false,"message":"No such customer."})", kinds(L, F, S),
       "No such customer."},
      {"error 1 with msg", true, false, R"({"error":1,"msg":"Not allowed"})", kinds(L, F, S), "Not allowed"},
      {"success 0 without a text", true, false, R"({"success":0})", kinds(L, F, S), "Something went wrong!!"},
      {"an answer without verdict", true, false, R"({"done":"yes"})", kinds(L, D, S), ""},
      {"empty answer", true, false, "", kinds(L, F), "Something went wrong!!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CustomerFixture f;
    appStoragePref().setCentralizedOffline(row.centralized);
    GlobalData::internetAvailable = row.online;
    if (row.answer) f.loopback.scriptNext("delete-customer", *row.answer);
    // The length of the expected sequence is also the number of states to wait for.
    f.send(DeletePosCustomerEvent{202}, row.kinds.size());
    EXPECT_EQ(f.recorder.kinds(), row.kinds);
    if (!row.message.empty()) {
      // The failure need not be the last state, since the list can follow it, so all states are
      // searched.
      std::string message;
      for (const auto& s : f.recorder.states)
        if (auto* e = std::get_if<FetchCustomerFailureState>(&s)) message = e->message;
      EXPECT_EQ(message, row.message);
    }
    // Offline, nothing may reach the store, not even a request that would fail.
    EXPECT_EQ(f.loopback.bodiesTo("delete-customer").size(), row.online ? 1u : 0u);
  }
}

TEST(PosCustomerBloc, TheDefaultCustomerChosenHereIsStoredAndAnnounced) {
  CustomerFixture f;
  int updates = 0;
  Subscription s =
      NotifyCenter::instance().subscribe(topics::kNotifyCustomerUpdate, [&](const std::any&) { ++updates; });
  CustomersData chosen = CustomersData::fromJson(customer(7, "Kim", "k@x.io", "kim"));
  // Two states, loading and saved; the announcement is counted separately through the
  // subscription.
  f.send(SetDefaultCustomerEvent{chosen}, 2);
  EXPECT_EQ(f.recorder.kinds(),
            (CustomerRecorder::kindsOf<CustomerListLoadingState, SavedDefaultCustomerState>()));
  EXPECT_EQ(CustomersData::fromJson(Json::parse(*f.loopback.stored("default_customer_box"))), chosen);
  EXPECT_EQ(updates, 1);

  // A write that fails ends the loading with its text, and nothing is announced.
  auto box = appBox();
  // Without a box the write cannot succeed. The box is put back before the first ASSERT, which
  // could otherwise leave the test early and the following tests without one.
  setAppBox(nullptr);
  f.send(SetDefaultCustomerEvent{chosen}, 2);
  setAppBox(box);
  ASSERT_NE(f.recorder.last<FetchCustomerFailureState>(), nullptr);
  EXPECT_FALSE(f.recorder.last<FetchCustomerFailureState>()->message.empty());
  EXPECT_EQ(updates, 1);
}

// The demo store lists Walk-in (201, the store's default) and Ana (202).
struct ChosenCustomerFixture : CustomerFixture {
  // Takes the record from the store's own data. An id that is not listed sends nothing, so the
  // default would stay as it was.
  void choose(int id) {
    for (const Json& c : loopback.server.data()["customers"]) {
      if (c["id"] == id) send(SetDefaultCustomerEvent{CustomersData::fromJson(c)}, 2);
    }
  }
  // The list as the Customers page asks for it, and the default stored from it.
  void readStoreList() {
    // The cached list first when there is one, then the store's.
    const bool cached = loopback.stored("/get_customer_box_name").has_value();
    // The count has to fit the cache: loading, cached list and live list make 3, and without a
    // cache it is 2.
    send(FetchCustomerListEvent{}, cached ? 3 : 2);
    ASSERT_NE(recorder.last<FetchCustomerSuccessState>(), nullptr);
  }
  std::optional<std::int64_t> storedDefault() {
    // Gives no value both when no default is stored and when the stored one has no id.
    auto customer = test::await(QuarnManager::db().getDefaultCustomer());
    return customer ? customer->id : std::nullopt;
  }
  // The customer of the order input a cash sale of the stored cart sends.
  Json soldTo() {
    // Each sale gets a controller of its own, so states of an earlier sale cannot end the wait
    // below.
    PosPaymentBloc payment(std::make_shared<PosPaymentRepositoryMain>());
    StateRecorder<PosPaymentBloc> states(payment);
    payment.add(PayOrderEvent{PaymentData::fixedMethods().front()});
    // An error ends the wait too, so a failed sale is reported by the check below and not by a
    // timeout.
    EXPECT_TRUE(test::runUntil(
        [&] { return states.last<PaymentSuccessState>() || states.last<PaymentErrorState>(); }));
    runPendingWork();
    EXPECT_NE(states.last<PaymentSuccessState>(), nullptr);
    // The order travels as JSON text in the "data" field and has to be parsed a second time. The
    // last request is taken because a test may sell more than once.
    return Json::parse(loopback.bodiesTo("create-order").back()["data"].get<std::string>())["customer_id"];
  }
  void fillCart() {
    loopback.store(
        "/cart_box_name",
        QuarnValue(R"([{"product_id":101,"name":"Espresso Beans 250 g","price":"9.50","quantity":1}])"));
  }
};

TEST(PosCustomerBloc, TheCashiersChoiceHoldsAcrossTheStoresListsASaleAndAHeldCart) {
  ChosenCustomerFixture f;
  f.choose(202);
  // The choice is kept as an id under its own key, next to the full record of the default
  // customer. That is how a later list can tell the cashier's choice from the store's mark.
  EXPECT_EQ(f.loopback.stored("/chosen_default_customer"), "202");
  // The store still marks Walk-in as its default: the choice stays, with the list's record.
  f.loopback.server.data()["customers"][1]["email"] = "ana.new@example.com";
  f.readStoreList();
  EXPECT_EQ(f.storedDefault(), 202);
  // The id stays and the record is refreshed: the new email comes from the list just read.
  EXPECT_EQ(test::await(QuarnManager::db().getDefaultCustomer())->email, "ana.new@example.com");
  f.fillCart();
  EXPECT_EQ(f.soldTo(), 202);

  // Held for Ana, the list read again (the dashboard's load), then restored and sold.
  f.fillCart();
  // The cart is held while Ana is the default, so she is the customer stored with it.
  JsonValue held = test::await(PosCartScreenRepoMain().addToHoldCart("back at five"));
  ASSERT_TRUE(held.json().value("success", false)) << held.textForm();
  // Emptied so that the last sale can only sell what the held cart brings back.
  test::await(clearStoredCart());
  f.readStoreList();
  HoldCartRepoMain holds;
  std::vector<HoldCartDataModel> list = test::await(holds.getHoldCartData());
  // Found by its note, as the list may hold other carts. The optional parts are checked from the
  // outside in before the note is read.
  auto mine = std::find_if(list.begin(), list.end(), [](const HoldCartDataModel& h) {
    return h.cartData && h.cartData->holdData && h.cartData->holdData->note == "back at five";
  });
  ASSERT_NE(mine, list.end());
  EXPECT_EQ(mine->cartData->holdData->customer->front().id, 202);
  // Puts the held lines back into the cart; the hold's id goes along with them.
  test::await(holds.addOrderToCart(mine->cartData->cartData, mine->id));
  EXPECT_EQ(f.soldTo(), 202);
}

TEST(PosCustomerBloc, AChosenCustomerTheStoreNoLongerListsGivesWayToTheStoresDefault) {
  struct Row {
    const char* what;
    bool storeMarksADefault;
    std::int64_t expected;
    bool choiceKept;
  };
  // The choice is dropped only when there is a default to put in its place; otherwise both the
  // stored customer and the choice stay.
  const Row rows[] = {
      {"the store's default is taken", true, 201, false},
      {"no default to take: the stored one stays", false, 202, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChosenCustomerFixture f;
    f.choose(202);
    Json& customers = f.loopback.server.data()["customers"];
    // Removes Ana (index 1), which leaves Walk-in alone at index 0.
    customers.erase(1);
    if (!row.storeMarksADefault) customers[0]["default_customer"] = "0";
    f.readStoreList();
    EXPECT_EQ(f.storedDefault(), row.expected);
    EXPECT_EQ(f.loopback.stored("/chosen_default_customer").has_value(), row.choiceKept);
  }
  // Without a choice the store's default replaces whatever is stored, as before.
  ChosenCustomerFixture f;
  // Ana is stored as the default directly, not through choose(), so no choice is on record and the
  // store's mark wins: 202 gives way to 201.
  f.loopback.store("default_customer_box", QuarnValue(f.loopback.server.data()["customers"][1].dump()));
  f.readStoreList();
  EXPECT_EQ(f.storedDefault(), 201);
}

}  // namespace
