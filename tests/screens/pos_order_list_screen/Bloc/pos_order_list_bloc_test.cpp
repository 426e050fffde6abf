// The order history's controller and repository on the loopback store: the state sequences
// of a page request (cached first page, server page, offline), the one answer of a resync
// on every ending with the waiting orders sent before the page, a first page that cannot be
// cached, both searches, and how the e-mail and status answers are read.

#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/app_box.h"
#include "Database/global_data.h"
#include "Database/offline_order_queue.h"
#include "platform/async/loop.h"
#include "quarn/quarn.h"
#include "screens/support/loopback_store.h"
#include "support/answer_log.h"
#include "support/sale_inputs.h"
#include "support/state_recorder.h"
#include "support/test_env.h"

using namespace till;
using till::test::StateRecorder;
using Json = nlohmann::ordered_json;

namespace {

using OrderListRecorder = StateRecorder<PosOrderListBloc>;

// Without a number the id's text is used, so order(12) has number "12", while order(8, 99) keeps
// 99 as a JSON number. A null number cannot be made this way, because null selects the default.
Json order(std::int64_t id, Json number = nullptr) {
  Json o{{"id", id},
         {"order_number", number.is_null() ? Json(std::to_string(id)) : number},
         {"order_status", "completed"}};
  return o;
}

// Orders `count` orders from id `first` down, as the server lists them.
std::string pageText(int first, int count) {
  // Starts as an explicit array so that a count of 0 gives "[]" and not "null". With 900 and 3 the
  // list holds 900, 899 and 898.
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(order(first - i));
  return list.dump();
}

// All customers share the last name "Test", which lets one search text match several of them.
CustomersData listCustomer(const std::string& first, const std::string& user) {
  CustomersData c;
  c.id = 3;
  c.firstName = first;
  c.lastName = "Test";
  c.username = user;
  return c;
}

// A held answer then ends as a timeout after 300 ms, which keeps the resend row of the resync test
// quick.
ApiClientOptions shortTimeouts() {
  ApiClientOptions o;
  o.timeouts.receive = Millis(300);
  return o;
}

// A state as a short text, so a whole sequence compares at once.
std::string shape(const PosOrderListStates& state) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, PosOrderListInitialState>) return "Initial";
        if constexpr (std::is_same_v<S, PosOrderListLoadingState>) return "Loading";
        if constexpr (std::is_same_v<S, PosOrderListSuccessState>)
          return "Success(" + std::to_string(s.orders->size()) + ")@" + std::to_string(s.page);
        // Only a failure of the offline list carries no page, so the two kinds of failure stay
        // apart in the text.
        if constexpr (std::is_same_v<S, PosOrderListFailureState>)
          return "Failure@" + (s.page ? std::to_string(*s.page) : std::string("offline"));
        if constexpr (std::is_same_v<S, PosOfflineOrderList>)
          return "Offline(" + std::to_string(s.orders->size()) + ")";
        if constexpr (std::is_same_v<S, PosOrderListSearchResultState>)
          return "Search(" + std::to_string(s.orders->size()) + "," +
                 std::to_string(s.offlineOrders->size()) + ")";
      },
      state);
}

// One controller over the real repository and the loopback store, with every state recorded from
// the start. The tests script the server's answers first, then send an event, then compare the
// recorded shapes with what was stored and requested.
struct OrderListFixture {
  // This body runs before the members are destroyed. Held answers are let go and the loop gets a
  // few rounds while the controller, the recorder and the store still exist.
  ~OrderListFixture() {
    loopback.server.releaseHeld();
    for (int i = 0; i < 5; ++i) runPendingWork();
  }
  // Sends the event and waits until it ended (no further state within the loop's work).
  void send(PosOrderListEvents event, std::size_t states) {
    // Counted from what is already recorded, so one fixture can send several events in a row.
    // `states` is the number this event adds, not the total.
    std::size_t until = recorder.states.size() + states;
    bloc.add(std::move(event));
    EXPECT_TRUE(test::runUntil([&] { return recorder.states.size() >= until; }));
    // Lets surplus states arrive as well, so the comparison that follows can catch them.
    for (int i = 0; i < 5; ++i) runPendingWork();
  }
  std::vector<std::string> shapes() const {
    std::vector<std::string> out;
    for (const auto& s : recorder.states) out.push_back(shape(s));
    return out;
  }
  std::size_t storedOrders() {
    auto text = loopback.stored("/order_list_key");
    // A missing key counts as 0 orders. Text that is not JSON makes parse throw, so this may be
    // called only once a damaged cache has been replaced.
    return text ? Json::parse(*text).size() : 0;
  }
  OfflineOrderModel wait(const std::string& note, std::optional<CustomersData> c = std::nullopt) {
    // Returns the order as the queue made it, including the key that the search test later looks
    // for.
    return test::await(OfflineOrderQueue::shared().append(test::cashSale(note), c));
  }
  // The position of the first request to a path among everything the store received.
  std::vector<std::size_t> positions(const std::string& path) const {
    // Collects every matching index in order of arrival, and stays empty if the path was never
    // requested.
    std::vector<std::size_t> out;
    const auto& received = loopback.server.received();
    for (std::size_t i = 0; i < received.size(); ++i)
      if (received[i].path == path) out.push_back(i);
    return out;
  }

  // The order of these members matters: the recorder binds to the controller and so must come
  // after it. The store comes first, so it exists before the repository is built and is destroyed
  // after it.
  test::LoopbackStore loopback;
  PosOrderListBloc bloc{std::make_unique<PosOrderListRepoMain>(shortTimeouts())};
  OrderListRecorder recorder{bloc};
  test::AnswerLog resyncAnswers;
  std::vector<bool> posts() const { return resyncAnswers.answers(); }
};

// Only page 0 uses the cache. With 3 cached and 10 served it shows Success(3), then Success(10),
// and stores 10; page 1 shows its 10 but leaves the stored 3 alone. An empty or unreachable page
// is a failure only if nothing was shown before it: page 0 with a cache simply ends on the cached
// orders.
TEST(PosOrderListBloc, PageRequestsShowTheCachedFirstPageThenTheServersOrTheFailure) {
  struct Row {
    const char* what;
    int cached;  // orders in the cached first page
    bool online;
    std::int64_t page;
    int served;  // orders the server answers (-1: not asked)
    std::vector<std::string> shapes;
    int storedAfter;
  };
  const Row rows[] = {
      {"cache 3, server 10", 3, true, 0, 10, {"Loading", "Success(3)@0", "Success(10)@0"}, 10},
      {"nothing and empty", 0, true, 0, 0, {"Loading", "Failure@0"}, 0},
      {"cache and empty", 3, true, 0, 0, {"Loading", "Success(3)@0"}, 3},
      {"page 2 empty", 3, true, 2, 0, {"Loading", "Failure@2"}, 3},
      {"page 1 from the server", 3, true, 1, 10, {"Loading", "Success(10)@1"}, 3},
      {"offline with a cache", 3, false, 0, -1, {"Loading", "Success(3)@0"}, 3},
      {"offline page 1", 3, false, 1, -1, {"Loading", "Failure@1"}, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OrderListFixture f;
    // A count of 0 leaves the key unwritten, which is a missing cache and not an empty list.
    if (row.cached) f.loopback.store("/order_list_key", QuarnValue(pageText(900, row.cached)));
    // A global, so each row sets it anew before sending; otherwise the value of the previous row
    // would carry over.
    GlobalData::internetAvailable = row.online;
    if (row.served >= 0) f.loopback.scriptNext("get-orders", pageText(100, row.served));
    f.send(FetchOrderListEvent{row.page}, row.shapes.size());
    // A page that brings nothing new ends without a state: wait for its answer.
    if (row.served >= 0) {
      EXPECT_TRUE(test::runUntil([&] { return !f.loopback.bodiesTo("get-orders").empty(); }));
    }
    // The condition is never true, so this runs the loop for the full 150 ms and the result is
    // ignored on purpose. It gives late states and the cache write time to land before the checks.
    test::runUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(f.shapes(), row.shapes);
    EXPECT_EQ(f.storedOrders(), static_cast<std::size_t>(row.storedAfter));
    EXPECT_EQ(f.loopback.bodiesTo("get-orders").size(), row.served >= 0 ? 1u : 0u);
    if (row.served >= 0) {
      EXPECT_EQ(f.loopback.bodiesTo("get-orders")[0], (Json{{"logged_in_user_id", 1}, {"page", row.page}}));
    }
    // A plain page request passes no callback, so nothing may be answered.
    EXPECT_TRUE(f.posts().empty());
  }
}

// The answer is true only in the last row, where the waiting orders went out and a page arrived.
// Orders on the screen are not enough: a damaged cache or a timed-out resend still shows the 10
// served orders but answers false.
TEST(PosOrderListBloc, AResyncSendsTheWaitingOrdersFirstAndAnswersOnceOnEveryEnding) {
  struct Row {
    const char* what;
    bool online;
    const char* cache;  // stored first page text (nullptr: none)
    int waiting;
    bool resendTimesOut;
    int served;
    std::vector<std::string> shapes;
    bool answer;
    int waitingAfter;
  };
  // A row below keeps a pointer into this text, so it must live as long as the rows.
  const std::string cached = pageText(900, 3);
  const Row rows[] = {
      {"offline", false, nullptr, 1, false, -1, {"Loading", "Failure@0"}, false, 1},
      {"damaged cache", true, "{not json", 0, false, 10, {"Loading", "Success(10)@0"}, false, 0},
      {"resend times out", true, nullptr, 2, true, 10, {"Loading", "Success(10)@0"}, false, 2},
      {"empty page", true, nullptr, 0, false, 0, {"Loading", "Failure@0"}, false, 0},
      {"empty page, cache shown", true, cached.c_str(), 0, false, 0, {"Loading", "Success(3)@0"}, false, 0},
      {"full page", true, nullptr, 2, false, 10, {"Loading", "Success(10)@0"}, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OrderListFixture f;
    if (row.cache) f.loopback.store("/order_list_key", QuarnValue(std::string(row.cache)));
    for (int i = 0; i < row.waiting; ++i) f.wait("sale " + std::to_string(i));
    GlobalData::internetAvailable = row.online;
    // The answer to the first create-order is held back until the client gives up. Of the two
    // waiting orders only that one is tried, and both stay in the queue, yet the page is still
    // requested.
    if (row.resendTimesOut) {
      fake_store::ScriptedAnswer held;
      held.body = R"({"id":5000})";
      held.hold = true;
      f.loopback.server.scriptNext("create-order", held);
    }
    if (row.served >= 0) f.loopback.scriptNext("get-orders", pageText(100, row.served));
    f.send(FetchOrderListEvent{0, f.resyncAnswers.ask()}, row.shapes.size());
    // Fatal on purpose: without an answer the checks below have nothing to judge.
    ASSERT_TRUE(test::runUntil([&] { return !f.posts().empty(); }));
    // A second answer would arrive in these rounds and make the list below too long.
    for (int i = 0; i < 5; ++i) runPendingWork();
    EXPECT_EQ(f.shapes(), row.shapes);
    // Compares the whole list, which checks the value and that it was given exactly once.
    EXPECT_EQ(f.posts(), std::vector<bool>{row.answer});
    EXPECT_EQ(test::await(OfflineOrderQueue::shared().orders()).size(),
              static_cast<std::size_t>(row.waitingAfter));
    std::vector<std::size_t> creates = f.positions("create-order");
    std::vector<std::size_t> pages = f.positions("get-orders");
    // Offline sends none. Online each waiting order is sent once, except that a timeout stops
    // after the first: 1 request for 2 orders.
    EXPECT_EQ(creates.size(),
              row.online ? (row.resendTimesOut ? 1u : static_cast<std::size_t>(row.waiting)) : 0u);
    EXPECT_EQ(pages.size(), row.online ? 1u : 0u);
    // The positions come from the one list of received requests, so a smaller index means the
    // order reached the server before the page request did.
    for (std::size_t c : creates) EXPECT_LT(c, pages.front());
    if (std::string(row.what) == "damaged cache") {
      // The fresh page has replaced the unreadable text, so it parses again and holds all 10.
      EXPECT_EQ(f.storedOrders(), 10u);
    }
  }
}

TEST(PosOrderListRepo, AFirstPageThatCannotBeCachedIsStillShown) {
  OrderListFixture f;
  f.loopback.scriptNext("get-orders", pageText(100, 10));
  // The box is gone: neither the cached copy nor the new page can be had from it.
  test::await(appBox()->close());
  // Two states, not three: with the box closed there is no cached page to show first, and the
  // failed write must not turn the served page into a failure.
  f.send(FetchOrderListEvent{0}, 2);
  EXPECT_EQ(f.shapes(), (std::vector<std::string>{"Loading", "Success(10)@0"}));
  EXPECT_TRUE(f.loopback.server.received().size() == 1u);
  // The failed write shows only in the console, so its line is looked for there.
  bool logged = false;
  for (const auto& line : f.loopback.console.lines()) {
    if (line.find("Error in getLiveOrderData: the first page was not cached") != std::string::npos) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
}

TEST(PosOrderListBloc, SearchesTheServerOrdersByIdOrNumberAndTheOfflineOnesByKeyOrCustomer) {
  OrderListFixture f;
  auto orders = std::make_shared<OrderList>();
  for (Json o : {order(12), order(112), order(120), order(5, "A12b"), order(7, "AB"), order(8, 99)}) {
    orders->push_back(OrdersData::fromJson(o));
  }
  // An order with neither value is found by the empty text alone. The search "ul" below shows that
  // the null is not matched as the word "null".
  orders->push_back(OrdersData::fromJson(Json{{"order_number", nullptr}}));  // neither id nor number
  orders->push_back(OrdersData::fromJson(Json{{"order_number", "912"}}));    // no id
  // A text is found within an id or a number, never across the two nor across orders: "31"
  // then "4" and "7" then "31" hold "314" and "31" only end to end.
  orders->push_back(OrdersData::fromJson(order(31, "4")));
  orders->push_back(OrdersData::fromJson(order(7, "31")));
  struct Row {
    std::string text;
    std::vector<std::string> numbers;
  };
  // Matching is case-sensitive and looks inside the id and the number. "12" finds ids 12, 112 and
  // 120, plus the numbers "A12b" and "912". "31" finds the order numbered "4" by its id and the
  // one numbered "31" by its number. The empty text finds all ten, in list order.
  const Row serverRows[] = {
      {"12", {"12", "112", "120", "A12b", "912"}},
      {"AB", {"AB"}},
      {"ab", {}},
      {"ul", {}},
      {"99", {"99"}},
      {"314", {}},
      {"47", {}},
      {"73", {}},
      {"31", {"4", "31"}},
      {"4", {"4"}},
      {"", {"12", "112", "120", "A12b", "AB", "99", "", "912", "4", "31"}},
  };
  // Runs every row against the given list, so the same expectations serve a list searched directly
  // and one prepared beforehand.
  auto searchAll = [&](const SharedOrders& list) {
    for (const Row& row : serverRows) {
      SCOPED_TRACE("tab 0: " + row.text);
      // A search emits its result alone, without a Loading state before it.
      f.send(SearchOrderListEvent{0, row.text, list}, 1);
      auto* result = f.recorder.last<PosOrderListSearchResultState>();
      ASSERT_NE(result, nullptr);
      std::vector<std::string> numbers;
      for (const auto& o : *result->orders)
        numbers.push_back(o.orderNumber.isNull() ? "" : o.orderNumber.textForm());
      EXPECT_EQ(numbers, row.numbers);
      EXPECT_EQ(result->tabIndex, 0);
    }
  };
  searchAll(orders);
  // Texts written ahead, while the loop is idle, find the same.
  auto again = std::make_shared<const OrderList>(*orders);
  f.bloc.prepareSearch(again);
  // Gives the loop a turn to do the prepared work before the first search arrives.
  runPendingWork();
  searchAll(again);

  // Tab 1 without waiting orders.
  f.send(SearchOrderListEvent{1, "x", orders}, 1);
  // With an empty queue even a search is the offline failure, not an empty result. Once orders
  // wait, a text that matches none gives a result with no orders, as "nobody" does below.
  EXPECT_EQ(f.shapes().back(), "Failure@offline");

  OfflineOrderModel maria = f.wait("a", listCustomer("Ana", "maria"));
  OfflineOrderModel jo = f.wait("b", listCustomer("Jo", "jo2"));
  OfflineOrderModel walkIn = f.wait("c");
  // Unlike the server orders, these match without regard to case: "jO" finds Jo. "TEST" finds two
  // by their last name and skips the order without a customer. A key without its first five
  // characters finds its own order only, while "ZEPH" is in all three keys.
  const std::pair<std::string, std::vector<OfflineOrderModel>> offlineRows[] = {
      {"MARIA", {maria}},
      {"ANA", {maria}},
      {"jO", {jo}},
      {"TEST", {maria, jo}},
      {maria.zephId->substr(5), {maria}},
      {"ZEPH", {maria, jo, walkIn}},
      {"", {maria, jo, walkIn}},
      {"nobody", {}},
  };
  for (const auto& [text, found] : offlineRows) {
    SCOPED_TRACE("tab 1: " + text);
    f.send(SearchOrderListEvent{1, text, orders}, 1);
    auto* result = f.recorder.last<PosOrderListSearchResultState>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result->offlineOrders, found);
    // The server orders are passed in with the event, but a search on tab 1 leaves them out of its
    // result.
    EXPECT_TRUE(result->orders->empty());
    EXPECT_EQ(result->tabIndex, 1);
  }
  // Every search on both tabs worked on local data; not one request was sent.
  EXPECT_TRUE(f.loopback.server.received().empty());
}

TEST(PosOrderListBloc, ListsTheWaitingOrdersOrFails) {
  OrderListFixture f;
  // An empty queue is reported as a failure after Loading, not as a list of 0 orders.
  f.send(FetchOfflineOrdersEvent{}, 2);
  EXPECT_EQ(f.shapes(), (std::vector<std::string>{"Loading", "Failure@offline"}));
  f.wait("a");
  f.wait("b");
  f.send(FetchOfflineOrdersEvent{}, 2);
  EXPECT_EQ(f.shapes().back(), "Offline(2)");
  // A stored value that is no list: the failure, which empties the page's offline list.
  f.loopback.store("/get_offline_orders", QuarnValue(std::string("{}")));
  f.send(FetchOfflineOrdersEvent{}, 2);
  EXPECT_EQ(f.shapes().back(), "Failure@offline");
}

// Both calls need HTTP success and the right body. The e-mail wants the status text "success"; the
// status change wants the boolean true, so the text "true" is refused. A 500 is refused even when
// its body says success, and an e-mail answer that is a list gives false instead of an exception.
TEST(PosOrderListRepo, ReadsTheEmailAndStatusAnswers) {
  struct Row {
    const char* what;
    int status;
    std::string body;
    bool accepted;
  };
  const Row emailRows[] = {
      {"success", 200, R"({"status":"success"})", true},
      {"another status", 200, R"({"status":"failed"})", false},
      {"no status", 200, R"({"message":"sent"})", false},
      {"a list", 200, "[]", false},
      {"HTTP 500", 500, R"({"status":"success"})", false},
  };
  const Row statusRows[] = {
      {"true", 200, R"({"success":true})", true},      {"the text true", 200, R"({"success":"true"})", false},
      {"false", 200, R"({"success":false})", false},   {"no success", 200, R"({"message":"done"})", false},
      {"HTTP 500", 500, R"({"success":true})", false},
  };
  OrdersData o = OrdersData::fromJson(order(5));
  for (const Row& row : emailRows) {
    SCOPED_TRACE(std::string("e-mail: ") + row.what);
    // A new store for each row, so index 0 below is the request of this row.
    test::LoopbackStore loopback;
    loopback.scriptNext("custom_emails", row.body, row.status);
    PosOrderListRepoMain repo;
    EXPECT_EQ(test::await(repo.sendOrderEmail(o)), row.accepted);
    // The whole order travels in the e-mail request, next to the user's id.
    EXPECT_EQ(loopback.bodiesTo("custom_emails")[0], (Json{{"order", o.toJson()}, {"logged_in_user_id", 1}}));
  }
  for (const Row& row : statusRows) {
    SCOPED_TRACE(std::string("status: ") + row.what);
    test::LoopbackStore loopback;
    loopback.scriptNext("update-order-status", row.body, row.status);
    PosOrderListRepoMain repo;
    EXPECT_EQ(test::await(repo.changeOrderStatus(5, "wc-completed")), row.accepted);
    // The status key is sent as given, with its "wc-" prefix.
    EXPECT_EQ(loopback.bodiesTo("update-order-status")[0],
              (Json{{"order_id", 5}, {"order_status", "wc-completed"}, {"logged_in_user_id", 1}}));
  }
}

}  // namespace
