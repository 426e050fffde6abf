// The offline order queue on a real box in a temporary folder, resending to the loopback
// store over real sockets.

#include "Database/offline_order_queue.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Database/app_box.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/clock.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/secrets/session_token.h"
#include "quarn/quarn.h"
#include "shared_settings.h"
#include "support/box_sandbox.h"
#include "support/console_capture.h"
#include "support/process_state.h"
#include "support/resident_memory.h"
#include "support/sale_inputs.h"
#include "support/scripted_answers.h"
#include "support/test_env.h"
#include "support/zone_guard.h"

using namespace till;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::int64_t kNow = 1'765'000'000'000;
const std::string kKey(QuarnConstants::offlineOrdersKey);

CreateOrderInputModel input(const std::string& note) {
  CreateOrderInputModel in = test::cashSale(note);
  in.customerId = 7;
  return in;
}

std::string orderText(const OfflineOrderModel& record) { return toJsonText(record.offlineOrders->toJson()); }

using test::accepted;
using test::answer;

class OfflineOrderQueueTest : public ::testing::Test, protected test::BoxSandbox {
 protected:
  void SetUp() override {
    test::resetProcessState();
    test::sharedSettings().setUserId("1");
    test::sharedSettings().setUserData(LoginPageModel::fromJson(store.data()["accounts"][0]["user"]));
    clock = std::make_shared<FakeClock>(kNow);
    setClock(clock);
    openBox();
    store.listen();
    std::filesystem::create_directories(installationConfigDirectory());
    test::writeFile(installationConfigDirectory() + "/installation.json",
                    Json{{"storeUrl", store.storeUrl()}}.dump());
    test::await(PosCookies::cookie().initCookies());
    test::await(SessionToken::shared().set(store.issueToken("demo")));
  }
  void TearDown() override {
    store.releaseHeld();
    try {
      test::await(queue->orders());  // what is still queued has finished
    } catch (const std::exception&) {
      // a test that left a damaged value behind
    }
    closeBox();
    test::await(SessionToken::shared().set(""));
    test::resetProcessState();
  }
  std::string storedText() {
    auto value = box->get(QuarnKey(kKey));
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    return text ? *text : "<no text>";
  }
  void storeText(const std::string& text) { test::await(QuarnManager::db().addBox(QuarnValue(text), kKey)); }
  OfflineOrderModel append(const std::string& note) { return test::await(queue->append(input(note), {})); }
  void scriptCreate(ScriptedAnswer a) { store.scriptNext("create-order", std::move(a)); }
  bool consoleHas(const std::string& part) const {
    for (const auto& l : console.lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::shared_ptr<FakeClock> clock;
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  std::unique_ptr<OfflineOrderQueue> queue = std::make_unique<OfflineOrderQueue>();
  test::ConsoleCapture console;
};

TEST_F(OfflineOrderQueueTest, AppendsStoreTheListInItsFormWithUniqueKeys) {
  std::vector<std::size_t> changes;
  Subscription sub = queue->changes().listen([&](std::size_t waiting) { changes.push_back(waiting); });

  OfflineOrderModel first = append("first");
  OfflineOrderModel second = append("second");  // the same millisecond
  clock->setNow(kNow - 60'000);                 // the clock stepped back: above the largest known
  OfflineOrderModel third = append("third");
  clock->setNow(kNow + 10);  // ahead again: now
  OfflineOrderModel fourth = append("fourth");

  EXPECT_EQ(first.zephId, "zeph_" + std::to_string(kNow));
  EXPECT_EQ(second.zephId, "zeph_" + std::to_string(kNow + 1));
  EXPECT_EQ(third.zephId, "zeph_" + std::to_string(kNow + 2));
  EXPECT_EQ(fourth.zephId, "zeph_" + std::to_string(kNow + 10));
  EXPECT_EQ(first.customersData, std::nullopt);
  const std::string firstText = toJsonText(first.toJson());
  EXPECT_NE(firstText.find(R"(,"zephId":"zeph_1765000000000","customersData":null})"), std::string::npos);
  EXPECT_EQ(storedText(), "[" + firstText + "," + toJsonText(second.toJson()) + "," +
                              toJsonText(third.toJson()) + "," + toJsonText(fourth.toJson()) + "]");
  EXPECT_EQ(test::await(OfflineOrderQueue::shared().orders()),
            (std::vector<OfflineOrderModel>{first, second, third, fourth}));
  ASSERT_TRUE(test::runUntil([&] { return changes.size() == 4; }));
  EXPECT_EQ(changes, (std::vector<std::size_t>{1, 2, 3, 4}));
}

TEST_F(OfflineOrderQueueTest, AnAppendWhileTheSecondRequestIsHeldSurvives) {
  OfflineOrderModel a = append("a"), b = append("b"), c = append("c");
  scriptCreate(answer(200, R"({"id":1001})"));
  scriptCreate(answer(200, R"({"order_id":1002})", /*hold=*/true));
  scriptCreate(answer(200, R"({"id":1003})"));

  Task<bool> resend = queue->resend(storeOrderSender());
  ASSERT_TRUE(test::runUntil([&] { return store.heldCount() == 1; }));
  // The sale is stored while the request is in flight: no request runs on the queue.
  OfflineOrderModel d = test::await(queue->append(input("d"), {}));
  std::vector<std::optional<std::string>> keys;
  for (const OfflineOrderModel& o : test::await(queue->orders())) keys.push_back(o.zephId);
  EXPECT_EQ(keys, (std::vector<std::optional<std::string>>{b.zephId, c.zephId, d.zephId}));

  store.releaseHeld();
  EXPECT_TRUE(test::await(resend));
  EXPECT_EQ(storedText(), "[" + toJsonText(d.toJson()) + "]");
  EXPECT_EQ(store.createOrderCount(orderText(d)), 0);
}

TEST_F(OfflineOrderQueueTest, BackToBackResendsSendEachOrderOnce) {
  OfflineOrderModel a = append("a"), b = append("b");
  Task<bool> first = queue->resend(storeOrderSender());
  Task<bool> second = queue->resend(storeOrderSender());
  EXPECT_TRUE(test::await(first));
  EXPECT_TRUE(test::await(second));
  EXPECT_EQ(store.createOrderCount(orderText(a)), 1);
  EXPECT_EQ(store.createOrderCount(orderText(b)), 1);
  EXPECT_EQ(storedText(), "[]");

  // A resend after the first one ended runs anew, over what is left.
  OfflineOrderModel c = append("c");
  EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
  EXPECT_EQ(store.createOrderCount(orderText(a)), 1);
  EXPECT_EQ(store.createOrderCount(orderText(c)), 1);
}

// Each way a "create-order" can reach the store and come back unusable: the order stays with
// its mark, the resend stops, and the next resend finds it on the store instead of sending it
// again. Whatever the store did, it ends up holding the sale exactly once.
TEST_F(OfflineOrderQueueTest, AnUnknownOutcomeIsFoundOnTheStoreNotSentTwice) {
  struct Row {
    const char* name;
    ScriptedAnswer script;
    bool created;  // the store carried the request out
  };
  ScriptedAnswer late = accepted();
  late.hold = true;  // answered only after the receive time-out has passed
  ScriptedAnswer bare500 = accepted();
  bare500.status = 500;
  bare500.body = "<html>Internal Server Error</html>";
  bare500.contentType = "text/html";
  const std::vector<Row> rows = {
      {"accepted, connection dropped", accepted(ScriptedAnswer::Fault::dropConnection), true},
      {"accepted, answer cut short", accepted(ScriptedAnswer::Fault::cutShort), true},
      {"accepted, then a bare 500", bare500, true},
      {"accepted, answer after the time-out", late, true},
      {"an empty 2xx", answer(200, ""), false},
      {"a 2xx that is no object", answer(200, "[1]"), false},
      {"an id that is no whole number", answer(200, R"({"id":1e30})"), false},
      {"a bare 502", answer(502, "Bad Gateway"), false},
  };
  ApiClientOptions quick;
  quick.timeouts.receive = Millis(300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OfflineOrderModel sale = append(std::string("sale ") + row.name);
    OfflineOrderModel after = append(std::string("after ") + row.name);
    scriptCreate(row.script);
    Task<bool> resend = queue->resend(storeOrderSender(quick));
    if (row.script.hold) {
      ASSERT_TRUE(test::runUntil([&] { return store.heldCount() == 1; }));
      clock->advance(Millis(400));
    }
    EXPECT_FALSE(test::await(resend));
    store.releaseHeld();
    std::vector<OfflineOrderModel> waiting = test::await(queue->orders());
    ASSERT_EQ(waiting.size(), 2u);
    ASSERT_TRUE(waiting[0].sendAttempt.has_value());
    EXPECT_FALSE(waiting[1].sendAttempt.has_value());
    EXPECT_EQ(store.createOrderCount(orderText(after)), 0);  // the resend stopped there
    EXPECT_NE(storedText().find("\"sendAttempt\""), std::string::npos);

    EXPECT_TRUE(test::await(queue->resend(storeOrderSender(quick))));
    EXPECT_EQ(store.createdOrderCount(orderText(sale)), 1);
    EXPECT_EQ(store.createOrderCount(orderText(sale)), row.created ? 1 : 2);
    EXPECT_EQ(store.createdOrderCount(orderText(after)), 1);
    EXPECT_EQ(storedText(), "[]");
  }
}

// A store busy with other tills: the newest pages never reach back to the mark, so the search
// cannot rule the earlier send out and nothing is sent again; once the pages reach it, the
// order is found.
TEST_F(OfflineOrderQueueTest, ASearchThatCannotReachTheMarkSendsNothing) {
  OfflineOrderModel sale = append("busy store");
  scriptCreate(accepted(ScriptedAnswer::Fault::dropConnection));
  EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
  ASSERT_EQ(store.createdOrderCount(orderText(sale)), 1);

  OfflineResendStore sender = storeOrderSender();
  OfflineResendStore busy = sender;
  int pagesRead = 0;
  busy.readOrders = [&](std::int64_t page) -> Task<std::vector<OrdersData>> {
    ++pagesRead;
    std::vector<OrdersData> orders(10);
    for (std::size_t i = 0; i < orders.size(); ++i)
      orders[i].id = 1'000'000'000 - page * 10 - static_cast<std::int64_t>(i);  // other tills' orders
    co_return orders;
  };
  EXPECT_FALSE(test::await(queue->resend(busy)));
  EXPECT_EQ(pagesRead, 100);
  EXPECT_EQ(store.createOrderCount(orderText(sale)), 1);
  EXPECT_TRUE(consoleHas("were not searched back to the earlier sends"));
  ASSERT_EQ(test::await(queue->orders()).size(), 1u);

  EXPECT_TRUE(test::await(queue->resend(sender)));
  EXPECT_EQ(store.createOrderCount(orderText(sale)), 1);
  EXPECT_EQ(storedText(), "[]");
}

// The store said no, or the request never left: today's behaviour (the order stays, unmarked,
// and the resend stops there).
TEST_F(OfflineOrderQueueTest, ARefusedSendStopsAndLeavesTheOrderUnmarked) {
  OfflineOrderModel a = append("a"), b = append("b");
  for (ScriptedAnswer refusal : {answer(400, R"({"message":"Out of stock"})"),
                                 answer(503, R"({"message":"Store closed for the night"})")}) {
    scriptCreate(refusal);
    EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
    EXPECT_EQ(test::await(queue->orders()), (std::vector<OfflineOrderModel>{a, b}));
    EXPECT_EQ(storedText(), "[" + toJsonText(a.toJson()) + "," + toJsonText(b.toJson()) + "]");
  }
  EXPECT_TRUE(consoleHas("was refused, it and the later ones stay: Store closed for the night"));
  EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
  EXPECT_EQ(store.createdOrderCount(orderText(a)), 1);
  EXPECT_EQ(store.createdOrderCount(orderText(b)), 1);
}

// Two equal sales, the first with a lost answer: the search finds one store order for the
// first, the second is sent, and each store order is claimed once.
TEST_F(OfflineOrderQueueTest, TwoEqualSalesWithALostAnswerMakeTwoOrders) {
  OfflineOrderModel first = append("same"), second = append("same");
  ASSERT_EQ(orderText(first), orderText(second));
  scriptCreate(accepted(ScriptedAnswer::Fault::dropConnection));
  EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
  EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
  EXPECT_EQ(store.createdOrderCount(orderText(first)), 2);
  EXPECT_EQ(store.createOrderCount(orderText(first)), 2);
  EXPECT_EQ(storedText(), "[]");
  auto claimsValue = box->get(QuarnKey(std::string(QuarnConstants::claimedOrderIdsKey)));
  ASSERT_TRUE(claimsValue && claimsValue->getIf<std::string>());
  Json claims = Json::parse(*claimsValue->getIf<std::string>());
  ASSERT_EQ(claims.size(), 2u);
  EXPECT_NE(claims[0]["id"], claims[1]["id"]);
  EXPECT_EQ(claims[0]["zephId"], first.zephId);
  EXPECT_EQ(claims[1]["zephId"], second.zephId);
}

// A new key is never one the till knows (listed, marked or claimed): a sale kept in the
// millisecond of one sent and claimed, or after the clock stepped back onto a claimed key,
// waits across a restart until it is sent, once.
TEST_F(OfflineOrderQueueTest, ANewKeyIsNeverAClaimedOneAcrossARestart) {
  struct Row {
    const char* name;
    std::int64_t keptAt;  // the clock when the later sales are kept, after the first is sent
    int later;            // how many
  };
  const std::vector<Row> rows = {
      {"the same millisecond after a send", kNow, 1},
      {"the clock stepped back an hour onto a claimed key", kNow - 3'600'000, 2},
      {"a thousand sales in one millisecond", kNow, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clock->setNow(row.keptAt == kNow ? kNow : row.keptAt + 3'600'000);
    OfflineOrderModel sent = append(std::string("sent ") + row.name);
    ASSERT_TRUE(test::await(queue->resend(storeOrderSender())));
    clock->setNow(row.keptAt);
    std::vector<OfflineOrderModel> kept;
    for (int i = 0; i < row.later; ++i)
      kept.push_back(append(std::string(row.name) + " " + std::to_string(i)));
    std::set<std::string> keys{*sent.zephId};
    for (const OfflineOrderModel& k : kept) keys.insert(*k.zephId);
    EXPECT_EQ(keys.size(), kept.size() + 1);

    reopenBox();
    queue = std::make_unique<OfflineOrderQueue>();
    EXPECT_EQ(test::await(queue->orders()).size(), kept.size());
    ASSERT_TRUE(test::await(queue->resend(storeOrderSender()), std::chrono::seconds(120)));
    EXPECT_EQ(store.createdOrderCount(orderText(sent)), 1);
    for (const OfflineOrderModel& k : kept) ASSERT_EQ(store.createdOrderCount(orderText(k)), 1) << *k.zephId;
    EXPECT_EQ(storedText(), "[]");
  }
}

// A sale an older version kept under a key that is also claimed never went out (it has no
// mark): it stays and is sent.
TEST_F(OfflineOrderQueueTest, AnUnsentOrderUnderAClaimedKeyIsNotDropped) {
  OfflineOrderModel kept = append("kept");
  test::await(QuarnManager::db().addBox(QuarnValue(R"([{"id":900,"zephId":")" + *kept.zephId + R"("}])"),
                                        std::string(QuarnConstants::claimedOrderIdsKey)));
  queue = std::make_unique<OfflineOrderQueue>();
  EXPECT_EQ(test::await(queue->orders()).size(), 1u);
  EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
  EXPECT_EQ(store.createdOrderCount(orderText(kept)), 1);
}

// A box as the earlier form left it: the marks in one map, the claims in one list (full, at
// the number kept). It reads as it did: a sent and claimed order is dropped, an order whose
// answer was lost is found on the store, an unsent one is sent once. The first writes leave
// the current form: the claims compacted into the list, the newest kept, no marks beside it.
TEST_F(OfflineOrderQueueTest, ABoxInTheEarlierFormReadsAsItDidAndIsWrittenInTheCurrentOne) {
  auto waiting = [&](const std::string& note, std::int64_t ms) {
    OfflineOrderModel o;
    o.offlineOrders = input(note);
    o.zephId = OfflineOrderModel::zephIdFor(ms);
    o.customersData = std::nullopt;
    return o;
  };
  const OfflineOrderModel lost = waiting("answer lost", kNow - 3),
                          claimed = waiting("sent and claimed", kNow - 2),
                          unsent = waiting("never sent", kNow - 1);
  const SendAttempt mark{kNow - 60'000, 0};
  ASSERT_EQ(test::await(storeOrderSender().send(orderText(lost))).kind, CreateOrderOutcome::Kind::created);
  Json claims = Json::array();
  for (std::int64_t id = 1; id < static_cast<std::int64_t>(OfflineOrderQueue::kClaimsKept); ++id)
    claims.push_back(Json{{"id", 900'000 + id}, {"zephId", "zeph_" + std::to_string(id)}});
  claims.push_back(Json{{"id", 901}, {"zephId", *claimed.zephId}, {"at", mark.at}});
  storeText("[" + toJsonText(lost.toJson()) + "," + toJsonText(claimed.toJson()) + "," +
            toJsonText(unsent.toJson()) + "]");
  const std::string attemptsKey(QuarnConstants::offlineSendAttemptsKey);
  const std::string claimsKey(QuarnConstants::claimedOrderIdsKey);
  test::await(QuarnManager::db().addBox(
      QuarnValue(toJsonText(Json{{*lost.zephId, mark.toJson()}, {*claimed.zephId, mark.toJson()}})),
      attemptsKey));
  test::await(QuarnManager::db().addBox(QuarnValue(claims.dump()), claimsKey));

  queue = std::make_unique<OfflineOrderQueue>();
  std::vector<OfflineOrderModel> read = test::await(queue->orders());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].zephId, lost.zephId);
  EXPECT_EQ(read[0].sendAttempt, mark);
  EXPECT_EQ(read[1], unsent);

  EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
  EXPECT_EQ(store.createOrderCount(orderText(lost)), 1);
  EXPECT_EQ(store.createOrderCount(orderText(claimed)), 0);
  EXPECT_EQ(store.createdOrderCount(orderText(unsent)), 1);
  EXPECT_EQ(storedText(), "[]");
  auto marks = box->get(QuarnKey(attemptsKey));
  EXPECT_TRUE(!marks || marks->isNull());
  auto kept = box->get(QuarnKey(claimsKey));
  ASSERT_TRUE(kept && kept->getIf<std::string>());
  Json now = Json::parse(*kept->getIf<std::string>());
  ASSERT_EQ(now.size(), OfflineOrderQueue::kClaimsKept);
  EXPECT_EQ(now[0]["id"], 900'003);  // the two oldest made room
  EXPECT_EQ(now[now.size() - 3]["id"], 901);
  EXPECT_EQ(now[now.size() - 2]["zephId"], lost.zephId);
  EXPECT_EQ(now[now.size() - 1]["zephId"], unsent.zephId);
  for (const std::string& left : {std::string(QuarnConstants::claimedOrderIdPrefix) + "1",
                                  std::string(QuarnConstants::offlineSendAttemptPrefix) + *lost.zephId})
    EXPECT_FALSE(box->containsKey(QuarnKey(left))) << left;

  reopenBox();
  queue = std::make_unique<OfflineOrderQueue>();
  EXPECT_TRUE(test::await(queue->orders()).empty());
}

// What makes a store order the waiting sale: what the till sent and for whom, never the
// store's own total.
TEST(OfflineSameSale, WhatTheTillSentAndForWhomDecide) {
  OfflineOrderModel waiting;
  waiting.offlineOrders = input("table 4");
  waiting.saleTotal = "12.50";
  CustomersData ann;
  ann.email = "ann@example.com";
  ann.billing = AddressModel{};
  ann.billing->firstName = "Ann";
  ann.billing->lastName = "Lee";
  ann.billing->phone = "555 0101";
  waiting.customersData = ann;
  waiting.sendAttempt = SendAttempt{1'765'022'400'000, 40};  // 2025-12-06T12:00:00Z
  const Json same{{"id", 41},
                  {"products", Json::array({Json{{"product_id", 101}, {"qty", 1}}})},
                  {"pos_order_note", " table 4 "},
                  {"order_total", "13.75"},  // the store added its own tax
                  {"payment_mode", "cash"},
                  {"tendered", 12.5},
                  {"email", "ANN@example.com"},
                  {"billing", Json{{"fname", "Ann"}, {"lname", "Lee"}, {"phone", "555 0101"}}},
                  {"order_date", "Sat Dec 6, 2025"}};
  struct Row {
    const char* name;
    const char* pointer;
    Json value;
    bool same;
  };
  const std::vector<Row> rows = {
      {"as sent, the store's total off by its tax", "/order_total", "13.75", true},
      {"a total that reads as none", "/order_total", "$12.50", true},
      {"tendered as a text", "/tendered", "12.50", true},
      {"the next day", "/order_date", "Sun Dec 7, 2025", true},
      {"an unreadable date", "/order_date", "soon", true},
      {"a date-time of that day", "/order_date", "2025-12-06 11:55:00", true},
      {"another note", "/pos_order_note", "table 5", false},
      {"another quantity", "/products", Json::array({Json{{"product_id", 101}, {"qty", 2}}}), false},
      {"another product", "/products", Json::array({Json{{"product_id", 102}, {"qty", 1}}}), false},
      {"no products", "/products", Json::array(), false},
      {"another payment mode", "/payment_mode", "card", false},
      {"another amount tendered", "/tendered", "20", false},
      {"another customer's names", "/billing", Json{{"fname", "Bo"}, {"lname", "Lee"}, {"phone", "555 0101"}},
       false},
      {"another customer's e-mail", "/email", "bo@example.com", false},
      {"another customer's phone", "/billing/phone", "555 0199", false},
      {"a day before the attempt", "/order_date", "Fri Dec 5, 2025", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Json order = same;
    order[Json::json_pointer(row.pointer)] = row.value;
    EXPECT_EQ(isSameSale(OrdersData::fromJson(order), waiting, saleCustomerOf(waiting, {}, "")), row.same);
  }
}

// For whom: the customer kept with the sale, else the cached one of the id it sent, else
// nobody the till knows; a store order carries that customer's details and no others'. The
// cashier's own e-mail, which the store puts on an order for no customer, is no customer's.
TEST(OfflineSameSale, TheStoreOrderCarriesTheSalesCustomerAndNoOther) {
  const Json walkIn{{"id", 201},
                    {"email", "walkin@example.com"},
                    {"first_name", "Walk-in"},
                    {"last_name", "Customer"},
                    {"billing", Json{{"first_name", "Walk-in"}, {"last_name", "Customer"}, {"phone", ""}}}};
  const Json ana{{"id", 202},
                 {"email", "ana.lopez@example.com"},
                 {"billing", Json{{"first_name", "Ana"}, {"last_name", "Lopez"}, {"phone", "555-0111"}}}};
  const std::vector<CustomersData> cached = {CustomersData::fromJson(walkIn), CustomersData::fromJson(ana)};
  const std::string cashier = "demo@example.com";
  auto orderFor = [](Json billing, std::string email) {
    return OrdersData::fromJson(Json{{"id", 50},
                                     {"products", Json::array({Json{{"product_id", 101}, {"qty", 1}}})},
                                     {"pos_order_note", "table 4"},
                                     {"payment_mode", "cash"},
                                     {"tendered", "12.50"},
                                     {"email", std::move(email)},
                                     {"billing", std::move(billing)}});
  };
  const OrdersData forWalkIn =
      orderFor(Json{{"fname", "Walk-in"}, {"lname", "Customer"}, {"phone", ""}}, "walkin@example.com");
  const OrdersData forAna =
      orderFor(Json{{"fname", "Ana"}, {"lname", "Lopez"}, {"phone", "555-0111"}}, "ana.lopez@example.com");
  const OrdersData forNobody = orderFor(nullptr, cashier);
  const OrdersData forNobodyNoEmail = orderFor(nullptr, "");
  const OrdersData forNobodyOtherEmail = orderFor(nullptr, "someone@example.com");
  const OrdersData walkInWithoutPhoneOnRecord = orderFor(
      Json{{"fname", "walk-in"}, {"lname", " Customer "}, {"phone", "555-0199"}}, "walkin@example.com");

  struct Sale {
    const char* name;
    std::optional<Json> record;  // kept with the sale
    std::optional<std::int64_t> customerId;
  } sales[] = {{"the walk-in kept with the sale", walkIn, 201},
               {"no record, the walk-in in the cached list", std::nullopt, 201},
               {"no record, an id the till does not know", std::nullopt, 7},
               {"no record, no customer", std::nullopt, std::nullopt}};
  struct Order {
    const char* name;
    const OrdersData* order;
    bool walkInSale, unknownSale;  // whether it is the sale, for a walk-in's and an unknown's
  } orders[] = {{"for the walk-in", &forWalkIn, true, false},
                {"for Ana Lopez", &forAna, false, false},
                {"for nobody, with the cashier's e-mail", &forNobody, false, true},
                {"for nobody, no e-mail", &forNobodyNoEmail, false, true},
                {"for nobody, another e-mail", &forNobodyOtherEmail, false, false},
                {"the walk-in's names, another phone", &walkInWithoutPhoneOnRecord, false, false}};
  for (const Sale& sale : sales) {
    OfflineOrderModel waiting;
    waiting.offlineOrders = input("table 4");
    waiting.offlineOrders->customerId = sale.customerId;
    if (sale.record) waiting.customersData = CustomersData::fromJson(*sale.record);
    const SaleCustomer customer = saleCustomerOf(waiting, cached, cashier);
    const bool known = sale.record || sale.customerId == 201;
    for (const Order& order : orders) {
      SCOPED_TRACE(std::string(sale.name) + ", a store order " + order.name);
      EXPECT_EQ(isSameSale(*order.order, waiting, customer), known ? order.walkInSale : order.unknownSale);
    }
  }
}

// When the store's date has a time of day, an order made more than ten minutes before the
// attempt is another one; a bare day rules out only the days before.
TEST(OfflineSameSale, AStoreDateWithATimeOfDayIsComparedToTheMinute) {
  test::ZoneGuard zone{"UTC"};
  OfflineOrderModel waiting;
  waiting.offlineOrders = input("table 4");
  waiting.offlineOrders->customerId.reset();
  waiting.sendAttempt = SendAttempt{1'765'022'400'000, 40};  // 2025-12-06T12:00:00Z
  struct Row {
    const char* date;
    bool same;
  } rows[] = {{"2025-12-06 11:50:00", true},
              {"2025-12-06 11:49:59", false},
              {"2025-12-06T12:30:00", true},
              {"2025-12-06T12:55:00+01:00", true},
              {"2025-12-06T12:49:00+01:00", false},
              {"2025-12-06T11:49:00Z", false},
              {"Sat Dec 6, 2025", true},
              {"2025-12-06", true},
              {"Fri Dec 5, 2025", false},
              {"2025-12-05 23:59:00", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    const OrdersData order =
        OrdersData::fromJson(Json{{"id", 50},
                                  {"products", Json::array({Json{{"product_id", 101}, {"qty", 1}}})},
                                  {"pos_order_note", "table 4"},
                                  {"payment_mode", "cash"},
                                  {"tendered", "12.50"},
                                  {"email", ""},
                                  {"order_date", row.date}});
    EXPECT_EQ(isSameSale(order, waiting, saleCustomerOf(waiting, {}, "")), row.same);
  }
}

TEST(OfflineSameSale, TheBoundIsWhereTheStoresIdsAre) {
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(plausibleHighestId({}), 0);
  EXPECT_EQ(plausibleHighestId({5, 3, 9}), 9);
  EXPECT_EQ(plausibleHighestId({top}), 0);
  EXPECT_EQ(plausibleHighestId({5, top, 9}), 9);
  EXPECT_EQ(plausibleHighestId({5, 9, 9 + 1'000'001}), 9);  // far above its neighbours
  EXPECT_EQ(plausibleHighestId({5, 9, 9 + 1'000'000}), 9 + 1'000'000);
}

// The search for a sale whose answer was lost, over what a store can list: whatever the
// store holds beside it and however it pages, the sale ends on the store exactly once. (The
// rows share the store and the box: what one leaves, such as a claimed top id, stays.)
TEST_F(OfflineOrderQueueTest, TheSearchFindsEachLostSaleOnceWhateverTheStoreLists) {
  using Listing = std::function<void(std::vector<OrdersData>&)>;  // the store's list, newest first
  struct Row {
    const char* name;
    ScriptedAnswer lost;          // the sale's first send
    std::function<void()> setUp;  // before the sale is kept
    Listing listing;
  };
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const std::vector<Row> rows = {
      {"another till's like sale for another customer, nothing made",
       answer(502, "Bad Gateway"),
       [&] {
         CreateOrderInputModel other = input("another till's like sale for another customer, nothing made");
         other.customerId = 201;
         test::await(storeOrderSender().send(toJsonText(other.toJson())));
       },
       {}},
      {"the store's total off by its own tax",
       accepted(ScriptedAnswer::Fault::dropConnection),
       {},
       [](std::vector<OrdersData>& orders) {
         for (OrdersData& o : orders) o.orderTotal = "13.75";
       }},
      {"an id of 2^63-1 in a created answer",
       accepted(ScriptedAnswer::Fault::dropConnection),
       [&] {
         OfflineOrderModel first = append("answered with the top id");
         scriptCreate(answer(200, R"({"id":9223372036854775807})"));
         ASSERT_TRUE(test::await(queue->resend(storeOrderSender())));
       },
       {}},
      {"an id of 2^63-1 in the cached first page",
       accepted(ScriptedAnswer::Fault::dropConnection),
       [&] {
         test::await(QuarnManager::db().addBox(QuarnValue(R"([{"id":9223372036854775807}])"),
                                               std::string(QuarnConstants::orderListKey)));
       },
       {}},
      {"an id of 2^63-1 listed by the store",
       accepted(ScriptedAnswer::Fault::dropConnection),
       {},
       [&](std::vector<OrdersData>& orders) {
         OrdersData outlier;
         outlier.id = top;
         orders.insert(orders.begin(), outlier);
       }},
      {"orders without an id before the made one",
       accepted(ScriptedAnswer::Fault::dropConnection),
       {},
       [](std::vector<OrdersData>& orders) { orders.insert(orders.begin(), 3, OrdersData{}); }},
      {"pages oldest first",
       accepted(ScriptedAnswer::Fault::dropConnection),
       {},
       [](std::vector<OrdersData>& orders) { std::reverse(orders.begin(), orders.end()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.setUp) row.setUp();
    CustomersData ana = CustomersData::fromJson(
        Json{{"id", 202},
             {"email", "ana.lopez@example.com"},
             {"billing", Json{{"first_name", "Ana"}, {"last_name", "Lopez"}, {"phone", "555-0111"}}}});
    CreateOrderInputModel in = input(row.name);
    in.customerId = 202;
    OfflineOrderModel sale = test::await(queue->append(in, ana, std::string("12.50")));
    scriptCreate(row.lost);
    EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));

    // The store's list as the row has it, two orders a page.
    OfflineResendStore sender = storeOrderSender();
    OfflineResendStore listed = sender;
    listed.readOrders = [&](std::int64_t page) -> Task<std::vector<OrdersData>> {
      std::vector<OrdersData> all;
      for (std::int64_t p = 0;; ++p) {
        std::vector<OrdersData> real = co_await sender.readOrders(p);
        if (real.empty()) break;
        all.insert(all.end(), real.begin(), real.end());
      }
      if (row.listing) row.listing(all);
      const std::size_t from = std::min(all.size(), static_cast<std::size_t>(page) * 2);
      co_return std::vector<OrdersData>(all.begin() + from, all.begin() + std::min(all.size(), from + 2));
    };
    EXPECT_TRUE(test::await(queue->resend(listed)));
    EXPECT_EQ(store.createdOrderCount(orderText(sale)), 1);
    EXPECT_EQ(storedText(), "[]");
  }
}

// A guest sale (no customer record kept with it) whose answer was lost, and another till's like
// sale (same product, note, payment and cash tendered) on the store before the resync: the
// guest sale is found once when the store made it, sent when it did not, and never taken for
// the other till's sale of another customer or of no customer. Every sale is on the store once.
TEST_F(OfflineOrderQueueTest, AGuestSaleIsNeverTakenForAnotherCustomersSale) {
  // The till's cached customers, as the store lists them.
  test::await(QuarnManager::db().addBox(QuarnValue(store.data()["customers"].dump()),
                                        std::string(QuarnConstants::customerListKey)));
  ScriptedAnswer made = accepted(ScriptedAnswer::Fault::dropConnection);
  ScriptedAnswer nothingMade = answer(500, "<html>Internal Server Error</html>");
  nothingMade.contentType = "text/html";
  struct Row {
    const char* name;
    std::optional<std::int64_t> saleCustomer;   // the id the guest sale sent
    std::optional<std::int64_t> otherCustomer;  // the other till's sale's
    bool storeMadeIt;
  } rows[] = {
      {"the walk-in, Ana's sale, nothing made", 201, 202, false},
      {"the walk-in, Ana's sale, made", 201, 202, true},
      {"the walk-in, a sale for no customer, nothing made", 201, std::nullopt, false},
      {"the walk-in, a sale for no customer, made", 201, std::nullopt, true},
      {"the walk-in, the walk-in's sale, made", 201, 201, true},
      {"an unknown customer, Ana's sale, nothing made", 7, 202, false},
      {"an unknown customer, Ana's sale, made", 7, 202, true},
      {"an unknown customer, the walk-in's sale, nothing made", 7, 201, false},
      {"no customer, a sale for no customer, made", std::nullopt, std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CreateOrderInputModel in = input(row.name);
    in.customerId = row.saleCustomer;
    test::await(queue->append(in, std::nullopt, std::string("12.50")));
    scriptCreate(row.storeMadeIt ? made : nothingMade);
    EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
    clock->advance(Millis(60'000));

    CreateOrderInputModel other = input(row.name);
    other.customerId = row.otherCustomer;
    EXPECT_EQ(test::await(storeOrderSender().send(toJsonText(other.toJson()))).kind,
              CreateOrderOutcome::Kind::created);

    EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
    EXPECT_EQ(storedText(), "[]");
    int onTheStore = 0;
    for (const Json& order : store.data()["orders"])
      onTheStore += order.value("pos_order_note", Json()) == row.name;
    EXPECT_EQ(onTheStore, 2) << "the guest sale and the other till's, each once";
  }
}

// How far the peak resident memory rose above the memory before, while `run` ran.
std::size_t peakGrowth(const std::function<void()>& run) {
  malloc_trim(0);  // what earlier work freed goes back, so it is not counted as room
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const std::size_t before = test::residentBytes("VmRSS:");
  run();
  const std::size_t peak = test::residentBytes("VmHWM:");
  return peak > before ? peak - before : 0;
}

// Three pages of about 60 MB of other tills' orders (long lines) newer than a sale whose answer
// was lost: the sale is found once, behind them, and the pages are searched one at a time (the
// peak stays near what reading one page takes, not one more page's worth for each page read).
TEST_F(OfflineOrderQueueTest, SixtyMegabytePagesAreSearchedOneAtATime) {
#ifdef __SANITIZE_ADDRESS__
  // Minutes under the sanitizers, whose peak says nothing of what is kept (they hold freed
  // memory back); the search's roads run there in the small cases above.
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
  constexpr std::size_t kPageBytes = 60 * 1024 * 1024;
  OfflineOrderModel sale = append("behind three big pages");
  scriptCreate(accepted(ScriptedAnswer::Fault::dropConnection));
  EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
  ASSERT_EQ(store.createdOrderCount(orderText(sale)), 1);

  Json& orders = store.data()["orders"];
  const std::int64_t saleId = orders.back()["id"].get<std::int64_t>();
  Json filler{
      {"id", 0},
      {"order_id", 0},
      {"products",
       Json::array({Json{{"product_id", 9001}, {"product_name", std::string(4000, 'x')}, {"qty", 1}}})},
      {"pos_order_note", "another till"},
      {"payment_mode", "cash"},
      {"tendered", "1.00"},
      {"order_total", "1.00"}};
  const std::size_t perPage = kPageBytes / (filler.dump().size() + 1);
  for (std::size_t i = 1; i <= 3 * perPage; ++i) {
    filler["id"] = saleId + static_cast<std::int64_t>(i);
    filler["order_id"] = filler["id"];
    orders.push_back(filler);
  }
  store.setOrdersPerPage(static_cast<int>(perPage));

  const std::size_t onePage = peakGrowth([&] {
    EXPECT_EQ(test::await(storeOrderSender().readOrders(0), std::chrono::seconds(300)).size(), perPage);
  });
  const std::size_t searched = peakGrowth(
      [&] { EXPECT_TRUE(test::await(queue->resend(storeOrderSender()), std::chrono::seconds(300))); });
  EXPECT_EQ(store.createOrderCount(orderText(sale)), 1);
  EXPECT_EQ(store.createdOrderCount(orderText(sale)), 1);
  EXPECT_EQ(storedText(), "[]");
  EXPECT_LT(searched, onePage + 2 * kPageBytes) << "one page's peak " << onePage / 1024 / 1024
                                                << " MB, the search's " << searched / 1024 / 1024 << " MB";
}

TEST_F(OfflineOrderQueueTest, AnUnreadableElementStaysByteForByteAndIsNeverSent) {
  OfflineOrderModel a = append("a");
  const std::string damaged = R"({"offlineOrders":"not an order","zephId":"zeph_1765000000005"})";
  const std::string odd = R"({ "zephId" : "x\u00e9", "offlineOrders" : {"cardPay": 1.50e0} })";
  storeText("[ " + damaged + " , " + toJsonText(a.toJson()) + ",\n" + odd + " ]");

  OfflineOrderModel b = append("b");  // appends go on
  EXPECT_EQ(storedText(),
            "[" + damaged + "," + toJsonText(a.toJson()) + "," + odd + "," + toJsonText(b.toJson()) + "]");
  EXPECT_EQ(b.zephId, "zeph_" + std::to_string(kNow + 6));  // the damaged element's key stays taken
  EXPECT_TRUE(consoleHas("An offline order that cannot be read stays stored as it is (element 0)"));
  EXPECT_EQ(test::await(queue->orders()), (std::vector<OfflineOrderModel>{a, b}));

  EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
  EXPECT_EQ(storedText(), "[" + damaged + "," + odd + "]");
  int sent = 0;
  for (const auto& request : store.received()) sent += request.path == "create-order";
  EXPECT_EQ(sent, 2);
}

TEST_F(OfflineOrderQueueTest, AStoredValueThatIsNoListIsNeverOverwritten) {
  for (const std::string text : {R"({"offlineOrders":{}})", "null", "[{\"a\":"}) {
    SCOPED_TRACE(text);
    storeText(text);
    Task<OfflineOrderModel> appended = queue->append(input("x"), {});
    try {
      test::await(appended);
      ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
      if (text != "[{\"a\":") {
        EXPECT_NE(std::string(e.what()).find("are not a JSON list"), std::string::npos);
      }
    }
    EXPECT_FALSE(test::await(queue->resend(storeOrderSender())));
    EXPECT_THROW(test::await(OfflineOrderQueue::shared().orders()), std::exception);
    EXPECT_EQ(storedText(), text);
  }
  EXPECT_TRUE(store.received().empty());
}

// The child of the kill test: resends from the box in TILL_RESEND_CHILD_BOX to the store at
// TILL_RESEND_CHILD_STORE until it is killed. (Each test process has its own settings folder.)
TEST(OfflineOrderQueueChild, DISABLED_ResendsUntilKilled) {
  const char* boxDir = std::getenv("TILL_RESEND_CHILD_BOX");
  const char* storeUrl = std::getenv("TILL_RESEND_CHILD_STORE");
  ASSERT_TRUE(boxDir && storeUrl);
  std::filesystem::create_directories(installationConfigDirectory());
  test::writeFile(installationConfigDirectory() + "/installation.json", Json{{"storeUrl", storeUrl}}.dump());
  test::sharedSettings();
  QuarnImpl engine;
  engine.init(std::string(boxDir));
  setAppBox(test::await(engine.openBox("MyBox")));
  test::await(PosCookies::cookie().initCookies());
  OfflineOrderQueue queue;
  test::await(queue.resend(storeOrderSender()), std::chrono::seconds(60));
}

// Each confirmed order leaves the stored list at once: a process killed mid-resend leaves
// only the order that was in flight to go a second time.
TEST_F(OfflineOrderQueueTest, AfterAKillMidResendTheOrderInFlightIsFoundNotSentAgain) {
  OfflineOrderModel a = append("a"), b = append("b"), c = append("c");
  ScriptedAnswer held = accepted();
  held.hold = true;
  scriptCreate(accepted());
  scriptCreate(accepted());
  scriptCreate(held);
  closeBox();  // the child's now

  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  test::TempDir childTemp;  // what the killed child leaves behind goes with it
  std::string tmpdir = "TMPDIR=" + childTemp.path();
  std::vector<std::string> env{tmpdir, "TILL_RESEND_CHILD_BOX=" + dir.path(),
                               "TILL_RESEND_CHILD_STORE=" + store.storeUrl()};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());  // first: the first of a name wins
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  std::vector<char*> argv = {exe.data(), const_cast<char*>("--gtest_also_run_disabled_tests"),
                             const_cast<char*>("--gtest_filter=OfflineOrderQueueChild.*"), nullptr};
  GPid child = 0;
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), envp.data(),
                    static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                    nullptr, &child, &error);
  ASSERT_TRUE(started) << (error ? error->message : "");
  const bool inFlight = test::runUntil([&] { return store.heldCount() == 1; }, std::chrono::seconds(30));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  g_spawn_close_pid(child);
  ASSERT_TRUE(inFlight);
  ASSERT_TRUE(WIFSIGNALED(status));

  openBox();
  // Only c was in flight: a and b are claimed, c carries the mark of its send.
  std::vector<OfflineOrderModel> waiting = test::await(queue->orders());
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].zephId, c.zephId);
  EXPECT_TRUE(waiting[0].sendAttempt.has_value());
  store.releaseHeld();
  EXPECT_TRUE(test::await(queue->resend(storeOrderSender())));
  for (const OfflineOrderModel& sale : {a, b, c}) {
    EXPECT_EQ(store.createOrderCount(orderText(sale)), 1);
    EXPECT_EQ(store.createdOrderCount(orderText(sale)), 1);
  }
  EXPECT_EQ(storedText(), "[]");
}

}  // namespace

namespace {

// A disk that is busy now and then (one data sync in three takes 30 ms, on whichever thread
// makes it), and that keeps what each completed sync made durable: the data file as it was
// when its sync began.
class BusyDiskFileOps final : public FileOps {
 public:
  int open(const std::string& path, int flags, mode_t mode) override {
    const int fd = FileOps::open(path, flags, mode);
    if (path.ends_with("/mybox.quarn")) {
      std::lock_guard<std::mutex> held(lock_);
      dataFds_.insert(fd);
      dataPath_ = path;
    }
    return fd;
  }
  void close(int fd) override {
    {
      std::lock_guard<std::mutex> held(lock_);
      dataFds_.erase(fd);
    }
    FileOps::close(fd);
  }
  void fdatasync(int fd) override {
    std::string path;
    {
      std::lock_guard<std::mutex> held(lock_);
      if (dataFds_.count(fd)) path = dataPath_;
    }
    const std::string image = path.empty() ? "" : test::readFile(path);
    FileOps::fdatasync(fd);
    if (++syncs_ % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (path.empty()) return;
    std::lock_guard<std::mutex> held(lock_);
    durable_ = image;
  }
  std::string durable() {
    std::lock_guard<std::mutex> held(lock_);
    return durable_;
  }

 private:
  std::mutex lock_;
  std::set<int> dataFds_;
  std::string dataPath_;
  std::string durable_;
  std::atomic<int> syncs_ = 0;
};

// The values a power cut now would leave: the durable image opened as a box of its own.
std::map<std::string, std::string> durableTexts(const std::string& image) {
  test::TempDir folder;
  test::writeFile(folder.file("mybox.quarn"), image);
  QuarnImpl engine;
  engine.init(folder.path());
  std::shared_ptr<BoxImpl> box = test::await(engine.openBox("MyBox"));
  std::map<std::string, std::string> texts;
  for (const FramePtr& frame : box->keystore().frames()) {
    const std::string* key = std::get_if<std::string>(&frame->key);
    const std::string* text = frame->value().getIf<std::string>();
    if (key && text) texts[*key] = *text;
  }
  test::await(box->close());
  return texts;
}

}  // namespace

TEST_F(OfflineOrderQueueTest, OnABusyDiskEveryOrderGoesOnceInOrderEachAfterItsOwnDurableMark) {
  closeBox();
  auto disk = std::make_shared<BusyDiskFileOps>();
  boxFileOps = disk;
  openBox();
  std::vector<OfflineOrderModel> waiting;
  for (int i = 0; i < 8; ++i) waiting.push_back(append("busy " + std::to_string(i)));
  // Before each send: its mark is durable, and so is the claim of the order sent before it.
  std::vector<std::string> problems;
  int sent = 0;
  OfflineOrderQueue::Store sender = storeOrderSender();
  auto send = sender.send;
  sender.send = [&, send](std::string text) -> Task<CreateOrderOutcome> {
    const std::map<std::string, std::string> durable = durableTexts(disk->durable());
    const std::string& zephId = *waiting.at(static_cast<std::size_t>(sent)).zephId;
    if (text != orderText(waiting.at(static_cast<std::size_t>(sent))))
      problems.push_back("order " + std::to_string(sent) + " went out of turn");
    const std::string& list = durable.count(kKey) ? durable.at(kKey) : "";
    const bool marked = durable.count(std::string(QuarnConstants::offlineSendAttemptPrefix) + zephId) ||
                        (list.find(zephId) != std::string::npos &&
                         list.find("sendAttempt", list.find(zephId)) != std::string::npos);
    if (!marked) problems.push_back("order " + std::to_string(sent) + " went out unmarked");
    if (sent > 0) {
      const std::string& before = *waiting.at(static_cast<std::size_t>(sent - 1)).zephId;
      bool claimed = false;
      for (const auto& [key, value] : durable) {
        if ((key.starts_with(QuarnConstants::claimedOrderIdPrefix) ||
             key == QuarnConstants::claimedOrderIdsKey) &&
            value.find(before) != std::string::npos)
          claimed = true;
      }
      if (!claimed) problems.push_back("order " + std::to_string(sent) + " went out before the last claim");
    }
    ++sent;
    return send(std::move(text));
  };
  EXPECT_TRUE(test::await(queue->resend(sender)));
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(sent, 8);
  for (const OfflineOrderModel& order : waiting) EXPECT_EQ(store.createOrderCount(orderText(order)), 1);
  EXPECT_EQ(storedText(), "[]");
}
