// The payment controller and its repository over a real box in a temporary folder and the
// loopback store over real sockets: what "create-order" answers come to, and what a sale
// clears or keeps, online and offline.

#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AppConstants/app_texts.h"
#include "AppConstants/notify_topics.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_key_constant.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "screens/bloc_store_fixture.h"
#include "support/sale_inputs.h"
#include "support/scripted_answers.h"
#include "support/state_recorder.h"

using namespace till;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;
using Recorder = till::test::StateRecorder<PosPaymentBloc>;

namespace {

// Runs whole sales through the payment controller and its repository. The fixture seeds a stored
// cart plus a discount, a coupon and a note in the process-wide GlobalData; a test then scripts
// the loopback store's answer, sends the order input and waits for a final state. What it checks
// afterwards is the recorded states, the texts left in the box and the requests the store
// received. A scripted answer has to be queued before the request it is meant for.
const std::string kCart(QuarnConstants::cartBoxKey);
const std::string kCustom(QuarnConstants::customProductsKey);
const std::string kOffline(QuarnConstants::offlineOrdersKey);
const std::string kCustomer(QuarnConstants::defaultCustomerKey);
// Two at 12.50 make 25.00, the sum behind the amounts used below: 25.00 in cash, 23.00 after the
// Fixed 2, and a discount of 30 that is too large. Tests compare the stored cart with this text
// character by character.
constexpr const char* kCartText = R"([{"product_id":101,"name":"Beans","price":"12.50","quantity":2}])";
constexpr const char* kCustomText =
    R"([{"product_id":9001,"name":"Gift wrap","price":"1.00","quantity":1,"type":"custom"}])";

// Sets status, body and type only. Delay, fault and hold keep their defaults until a caller
// changes them on the returned value, as the stalled answer does.
ScriptedAnswer answer(int status, std::string body, std::string type = "application/json") {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = std::move(type);
  return a;
}

// Gives an equal input on each call. Tests rely on that: the JSON text of a fresh copy is the key
// for counting orders on the store, and a queued order is compared with it field for field.
CreateOrderInputModel saleInput() {
  CreateOrderInputModel in = test::cashSale("no onions");
  in.cashPay = "25.00";
  in.cart = kCartText;
  in.customerId = 7;
  in.tendered = "25.0";
  in.discount = R"({"type":"Fixed","amount":"2"})";
  return in;
}

// The product's repository, with the write after the send failing.
struct FailingClear : PosPaymentRepositoryMain {
  Task<void> settleSale(const OfflineOrderModel&, const CreateOrderOutcome&) override {
    throw std::runtime_error("disk full");
    // Never reached, but it makes the function a coroutine, so the exception travels through the
    // task to whoever awaits it instead of leaving the call itself.
    co_return;
  }
};

using test::accepted;

class PaymentTest : public till::test::BlocFixture {
 protected:
  void SetUp() override {
    BlocFixture::SetUp();
    store(kCart, kCartText);
    GlobalData& data = GlobalData::data();
    // The same discount that saleInput() carries. Taking 2 off a cart of 25.00 fits, so the
    // controller's check against the stored cart lets these sales through.
    data.currentDiscount() = Json{{"type", "Fixed"}, {"amount", "2"}};
    data.couponData() = Json{{"coupon", {{"code", "TEN"}}}};
    data.pendingOrderNote = "no onions";
  }
  // GlobalData outlives the test, and a refused sale leaves its note there on purpose. Without
  // this the note could turn up in the next test.
  void TearDown() override {
    GlobalData::data().pendingOrderNote.clear();
    BlocFixture::TearDown();
  }
  // Goes straight to the repository, so no controller reacts to the outcome and the table can send
  // one order after another. The temporary repository lives to the end of the full expression,
  // which covers the whole wait.
  CreateOrderOutcome create(ApiClientOptions options = {}) {
    return till::test::await(PosPaymentRepositoryMain(options).createOrder(saleInput()));
  }
  // Sends the order input and waits for the controller's final state.
  void pay(PosPaymentBloc& bloc, Recorder& recorder, int times = 1) {
    // With times = 2 both inputs are added before this function runs the loop, so the second meets
    // a sale still in progress.
    for (int i = 0; i < times; ++i) bloc.add(CreateOrderModel{saleInput()});
    // A state left from an earlier sale would end this wait at once, so tests clear
    // recorder.states between two sales. On a time-out the assertion leaves pay() but not the
    // test, which is why callers check the state they need themselves.
    ASSERT_TRUE(till::test::runUntil(
        [&] { return recorder.last<PaymentSuccessState>() || recorder.last<PaymentErrorState>(); }));
    // Lets work queued behind the final state finish, so a late extra state or request shows up in
    // the checks that follow.
    runPendingWork();
  }
  // All four parts must have survived. A half-cleared sale fails both this check and
  // saleCleared(), so neither can hide it.
  bool saleKept() {
    const GlobalData& data = GlobalData::data();
    return stored(kCart) == kCartText && !GlobalData::data().currentDiscount().empty() &&
           !GlobalData::data().couponData().empty() && data.pendingOrderNote == "no onions";
  }
  bool saleCleared() {
    // A cleared cart reads back as empty text, unlike the waiting list, which returns to "[]" once
    // its orders are sent.
    return stored(kCart).empty() && GlobalData::data().currentDiscount().empty() &&
           GlobalData::data().couponData().empty() && GlobalData::data().pendingOrderNote.empty();
  }
};

// A usable id means created, whatever else the body holds. A text from the store or a 4xx status
// means refused: 503 with "Closed" is refused, while 500 with just a code is unknown. Unknown
// covers the answers that leave open whether the order was filed, and also the expired session,
// although its body has a message.
TEST_F(PaymentTest, CreateOrderOutcomesTable) {
  using Kind = CreateOrderOutcome::Kind;
  struct Row {
    const char* name;
    ScriptedAnswer script;
    Kind kind;
    std::string message;  // refused: the message; created: "#<id>"
  };
  ScriptedAnswer late = accepted();
  // Twice the 300 ms receive time-out set below, so the client has given up before this answer
  // comes.
  late.delayMs = 600;
  const std::vector<Row> rows = {
      {"id as digit text", answer(200, R"({"id":"17","order_total":"25.00"})"), Kind::created, "#17"},
      {"order id only", answer(200, R"({"order_id":18})"), Kind::created, "#18"},
      {"id the reader refuses", answer(200, R"({"id":19,"products":"none","billing":7})"), Kind::created,
       "#19"},
      {"empty body", answer(200, ""), Kind::unknown, ""},
      {"empty object", answer(200, "{}"), Kind::unknown, ""},
      {"expired session", answer(200, R"({"status":401,"success":false,"message":"Session expired"})"),
       Kind::unknown, ""},
      {"not an object", answer(200, "[1,2]"), Kind::unknown, ""},
      {"an id out of range", answer(200, R"({"id":1e30})"), Kind::unknown, ""},
      {"a negative id", answer(200, R"({"id":-4})"), Kind::unknown, ""},
      {"garbled JSON", answer(200, R"({"id":)"), Kind::unknown, ""},
      {"bad gateway text", answer(502, "<html>Bad Gateway</html>", "text/html"), Kind::unknown, ""},
      {"an error status without texts", answer(500, R"({"code":"internal"})"), Kind::unknown, ""},
      {"accepted, connection dropped", accepted(ScriptedAnswer::Fault::dropConnection), Kind::unknown, ""},
      {"accepted, answer cut short", accepted(ScriptedAnswer::Fault::cutShort), Kind::unknown, ""},
      {"accepted, answer after the time-out", late, Kind::unknown, ""},
      {"blank message, an error", answer(400, R"({"message":"  ","error":"Out of stock"})"), Kind::refused,
       "Out of stock"},
      {"a message", answer(409, R"({"message":" Duplicate order ","error":"x"})"), Kind::refused,
       " Duplicate order "},
      {"a 5xx with the store's message", answer(503, R"({"message":"Closed"})"), Kind::refused, "Closed"},
      {"a client error without texts", answer(404, "nothing"), Kind::refused,
       "Server error (404). Please try again."},
  };
  ApiClientOptions quick;
  quick.timeouts.receive = Millis(300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Queued right before the call that uses it, so a row cannot receive its neighbour's answer.
    server->scriptNext("create-order", row.script);
    CreateOrderOutcome outcome = create(quick);
    EXPECT_EQ(outcome.kind, row.kind) << outcome.message;
    if (row.kind == Kind::created) {
      // Drops the "#" and compares the number: "#17" becomes 17, although the store sent the id as
      // text.
      EXPECT_EQ(outcome.orderId, std::stoll(row.message.substr(1)));
      // The order must carry the id too, in either field: the second row has just order_id 18, and
      // the third must still show 19 although its other fields are malformed. With neither field
      // set, -1 makes the comparison fail.
      EXPECT_EQ(outcome.order.id.value_or(outcome.order.orderId.value_or(-1)), outcome.orderId);
    } else if (row.kind == Kind::refused) {
      EXPECT_EQ(outcome.message, row.message);
    }
  }
  // Every request: the user id and the order input's text, never a nested object.
  for (const Json& body : bodiesTo("create-order")) {
    EXPECT_EQ(body["logged_in_user_id"], 1);
    EXPECT_EQ(body["data"], toJsonText(saleInput().toJson()));
  }
}

// Separates two failures that look alike to a cashier. After a time-out the request has gone out
// and the order may exist, so the outcome is unknown; a refused connection proves nothing was
// sent, so it is unreachable.
TEST_F(PaymentTest, CreateOrderTimeOutsAndARefusedPort) {
  ApiClientOptions quick;
  quick.timeouts.receive = Millis(300);
  ScriptedAnswer stall = answer(200, R"({"id":5})");
  stall.hold = true;
  server->scriptNext("create-order", stall);
  CreateOrderOutcome outcome = create(quick);
  EXPECT_EQ(outcome.kind, CreateOrderOutcome::Kind::unknown);
  // Released after the outcome is taken. Any earlier, the client could read id 5 and report a
  // created order.
  server->releaseHeld();

  // A port nothing listens on: bound once, then closed. The request never left.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port; the chosen number is read back from the bound
  // address.
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  ASSERT_TRUE(g_socket_bind(socket, any, FALSE, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  // The next create() builds a new repository, which must find the closed port as its store
  // address, so the file is written first.
  till::test::writeFile(installationConfigDirectory() + "/installation.json",
                        Json{{"storeUrl", "http://127.0.0.1:" + std::to_string(port) + "/"}}.dump());
  outcome = create(quick);
  ASSERT_EQ(outcome.kind, CreateOrderOutcome::Kind::unreachable);
  EXPECT_EQ(outcome.message, kStoreUnreachableKept);
}

// The store's service stops while the internet is up: the request never leaves, so the sale
// is kept as a waiting order (the cart emptied, the cashier told), and it is sent once the
// store answers again.
TEST_F(PaymentTest, ASaleWhileTheStoreIsDownIsKeptAndSentWhenItAnswers) {
  GlobalData::data().setPaymentDetails("Total", "23.00");
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
  Recorder recorder(bloc);
  // Read before the stop, so the store can return on the port the controller's repository already
  // points to.
  const int port = server->port();
  server->stop();
  pay(bloc, recorder);
  const PaymentSuccessState* kept = recorder.last<PaymentSuccessState>();
  ASSERT_TRUE(kept && kept->offlineOrder && !kept->order);
  // Nothing reached the store, so there is no doubt to record; compare the lost answer in the next
  // test, where this flag is true.
  EXPECT_FALSE(kept->unconfirmed);
  EXPECT_EQ(kept->notice, kStoreUnreachableKept);
  EXPECT_TRUE(saleCleared());
  EXPECT_EQ(till::test::await(OfflineOrderQueue::shared().orders()).size(), 1u);

  // With the store still down the resend reports false and must leave the order in the queue, or
  // the second resend would have nothing to send.
  EXPECT_FALSE(till::test::await(OfflineOrderQueue::shared().resend(storeOrderSender())));
  server->listen(port);
  EXPECT_TRUE(till::test::await(OfflineOrderQueue::shared().resend(storeOrderSender())));
  const std::string text = toJsonText(saleInput().toJson());
  EXPECT_EQ(server->createdOrderCount(text), 1);
  EXPECT_EQ(stored(kOffline), "[]");
}

// The store took the order and its answer was lost: the sale is kept as a waiting order with
// the mark of its send, the cart emptied in the same write, and the next resend finds the
// order on the store instead of filing it twice.
TEST_F(PaymentTest, AnOnlineSaleWithALostAnswerIsKeptAndNeverFiledTwice) {
  GlobalData::data().setPaymentDetails("Total", "23.00");  // 2 × 12.50 less the Fixed 2
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
  Recorder recorder(bloc);
  server->scriptNext("create-order", accepted(ScriptedAnswer::Fault::dropConnection));
  pay(bloc, recorder);
  const PaymentSuccessState* kept = recorder.last<PaymentSuccessState>();
  ASSERT_TRUE(kept && kept->offlineOrder && !kept->order);
  EXPECT_TRUE(kept->unconfirmed);
  ASSERT_TRUE(kept->offlineOrder->sendAttempt.has_value());
  EXPECT_EQ(kept->offlineOrder->saleTotal, "23.00");
  EXPECT_TRUE(saleCleared());
  // Compares the whole stored list, which proves that exactly one order waits and that its send
  // mark reached the box, not just the emitted state.
  EXPECT_EQ(stored(kOffline), "[" + toJsonText(kept->offlineOrder->toJson()) + "]");

  EXPECT_TRUE(till::test::await(OfflineOrderQueue::shared().resend(storeOrderSender())));
  const std::string text = toJsonText(saleInput().toJson());
  // Both counts staying at 1 shows that the resend cleared the queue without a second order for
  // this text.
  EXPECT_EQ(server->createdOrderCount(text), 1);
  EXPECT_EQ(server->createOrderCount(text), 1);
  EXPECT_EQ(stored(kOffline), "[]");
}

TEST_F(PaymentTest, OnlineSaleClearsOnlyAfterTheServerConfirmed) {
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
  Recorder recorder(bloc);
  int ordersUpdates = 0;
  // The callback writes to ordersUpdates, which is declared earlier and therefore outlives the
  // subscription.
  Subscription sub = NotifyCenter::instance().subscribe(topics::kNotifyOrdersUpdate,
                                                        [&](const std::any&) { ++ordersUpdates; });

  server->scriptNext("create-order", answer(409, R"({"message":"Duplicate order"})"));
  pay(bloc, recorder);
  EXPECT_EQ(recorder.kinds(), (Recorder::kindsOf<PaymentLoadingState, PaymentErrorState>()));
  EXPECT_TRUE(saleKept());
  EXPECT_EQ(ordersUpdates, 0);

  recorder.states.clear();
  // The same sale again on the same controller: a refusal must not block the retry, and the kept
  // cart and discount must still be good for it.
  pay(bloc, recorder);  // the store creates it
  EXPECT_EQ(recorder.kinds(), (Recorder::kindsOf<PaymentLoadingState, PaymentSuccessState>()));
  const PaymentSuccessState* success = recorder.last<PaymentSuccessState>();
  ASSERT_TRUE(success && success->order && !success->offlineOrder);
  EXPECT_TRUE(success->order->id.has_value());
  EXPECT_TRUE(saleCleared());
  // Still 1 after both attempts, so the refused one announced nothing.
  EXPECT_EQ(ordersUpdates, 1);

  recorder.states.clear();
  bloc.add(FetchCartDetails{});
  ASSERT_TRUE(till::test::runUntil([&] { return recorder.last<PaymentErrorState>() != nullptr; }));
  // With the cart cleared and no custom products stored, fetching ends in an error state instead
  // of an empty list.
  EXPECT_EQ(recorder.last<PaymentErrorState>()->message, "No Cart Details Found!!");
}

TEST_F(PaymentTest, OfflineSaleIsQueuedAndAFailedAppendKeepsTheSale) {
  GlobalData::internetAvailable = false;
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
  Recorder recorder(bloc);

  // An object where a list belongs makes the append fail. The sale must then stay in the cart, and
  // the unreadable text must stay as it was instead of being overwritten.
  store(kOffline, R"({"not":"a list"})");
  pay(bloc, recorder);
  ASSERT_NE(recorder.last<PaymentErrorState>(), nullptr);
  EXPECT_TRUE(saleKept());
  EXPECT_EQ(stored(kOffline), R"({"not":"a list"})");

  store(kOffline, "[]");
  store(kCustomer, R"({"id":7,"first_name":"Ada"})");
  recorder.states.clear();
  pay(bloc, recorder);
  const PaymentSuccessState* success = recorder.last<PaymentSuccessState>();
  ASSERT_TRUE(success && success->offlineOrder && !success->order);
  EXPECT_EQ(success->offlineOrder->offlineOrders, saleInput());
  ASSERT_TRUE(success->offlineOrder->customersData.has_value());
  EXPECT_EQ(success->offlineOrder->customersData->id, 7);
  EXPECT_EQ(stored(kOffline), "[" + toJsonText(success->offlineOrder->toJson()) + "]");
  EXPECT_TRUE(saleCleared());
  // Covers both attempts: while offline, neither the failed nor the queued sale contacts the
  // store.
  EXPECT_TRUE(bodiesTo("create-order").empty());
}

// The store already has the order, so an error here would invite the cashier to sell it again. The
// failed write is therefore only logged, while the discount in memory is still cleared.
TEST_F(PaymentTest, AFailingWriteAfterACreatedOrderStillSucceeds) {
  PosPaymentBloc bloc(std::make_shared<FailingClear>());
  Recorder recorder(bloc);
  pay(bloc, recorder);
  EXPECT_NE(recorder.last<PaymentSuccessState>(), nullptr);
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  EXPECT_TRUE(consoleHas("The sale is stored, but its cart could not be cleared: disk full"));
}

// The discount is checked against the stored cart before anything is sent or kept: a line
// removed meanwhile may leave it larger than what is left.
TEST_F(PaymentTest, ADiscountAboveTheStoredCartIsRefusedAndNothingIsSent) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    GlobalData::internetAvailable = online;
    // Set in each round, because the refusal in the round before has emptied it.
    GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "30"}};  // cart: 25
    PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
    Recorder recorder(bloc);
    pay(bloc, recorder);
    ASSERT_NE(recorder.last<PaymentErrorState>(), nullptr);
    EXPECT_EQ(recorder.last<PaymentErrorState>()->message,
              "Discount removed: it no longer fits the cart total.");
    EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
    // Only the discount goes; the cart stays, so the cashier can pay again at the full total.
    EXPECT_EQ(stored(kCart), kCartText);
    EXPECT_TRUE(stored(kOffline).empty()) << stored(kOffline);
  }
  EXPECT_TRUE(bodiesTo("create-order").empty());
}

TEST_F(PaymentTest, ASecondOrderInputWhileOneRunsIsIgnored) {
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
  Recorder recorder(bloc);
  pay(bloc, recorder, /*times=*/2);
  // The guard must be released after the sale, or later sales would be ignored as well.
  EXPECT_FALSE(bloc.creatingOrder());
  EXPECT_EQ(bodiesTo("create-order").size(), 1u);
  EXPECT_EQ(recorder.kinds(), (Recorder::kindsOf<PaymentLoadingState, PaymentSuccessState>()));
}

TEST_F(PaymentTest, LoadsTheCartTheMethodsAndTheCustomer) {
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>());
  Recorder recorder(bloc);
  // Waits for a loading state and a result, 500 ms at most. The wait's own result is not checked,
  // because the customer fetch below is expected to record nothing and run into the limit.
  auto finalState = [&](auto event) {
    recorder.states.clear();
    bloc.add(event);
    till::test::runUntil([&] { return recorder.states.size() >= 2; }, std::chrono::milliseconds(500));
    runPendingWork();
  };

  // A cart stored as "null" counts as having no lines, so the single line found below comes from
  // the custom products.
  store(kCart, "null");
  store(kCustom, kCustomText);
  finalState(FetchCartDetails{});
  ASSERT_NE(recorder.last<FetchCartSuccessState>(), nullptr);
  ASSERT_EQ(recorder.last<FetchCartSuccessState>()->lines.size(), 1u);
  EXPECT_EQ(recorder.last<FetchCartSuccessState>()->lines[0].type, "custom");

  finalState(FetchPaymentMethods{});
  ASSERT_NE(recorder.last<FetchPaymentSuccessStates>(), nullptr);
  EXPECT_EQ(recorder.last<FetchPaymentSuccessStates>()->methods, PaymentData::fixedMethods());
  EXPECT_EQ(PaymentData::fixedMethods()[0].paymentSlug, "cash");
  EXPECT_EQ(PaymentData::fixedMethods()[1].id, "-1");

  finalState(FetchCustomerDetails{});  // none stored: nothing at all
  EXPECT_TRUE(recorder.states.empty());
}

}  // namespace
