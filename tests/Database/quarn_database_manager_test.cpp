/*
 * Checks the box's typed readers and its one writer against a real box file in a temporary folder.
 * A test usually puts a text or native value under a key with store(), reads it back through the
 * shared manager, and compares the records, the error text and the captured console lines.
 * CountingFileOps sits under the box, so sync counts and sync failures can be seen from outside.
 * The readers depend on the open box and, for per-user keys, on the signed-in user id, so a test
 * sets the id before it builds such a key. The later tests cover the home catalogue: damaged
 * texts, storing a store's answer, and large texts read while the event loop runs.
 */
#include "Database/quarn_database_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "Database/app_box.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_key_constant.h"
#include "Models/decoding_error.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "quarn/quarn.h"
#include "quarn/src/io/file_ops.h"
#include "shared_settings.h"
#include "support/box_sandbox.h"
#include "support/console_capture.h"
#include "support/sale_inputs.h"
#include "support/test_env.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// Counts the data syncs of the box file and can make them fail.
class CountingFileOps : public FileOps {
 public:
  // A failed sync is counted too, because the counter goes up before the failure is raised.
  void fdatasync(int fd) override {
    ++syncs;
    // Thrown in place of the real call, so with failSync set nothing is flushed and the caller
    // gets an ordinary EIO system_error.
    if (failSync) throw std::system_error(EIO, std::generic_category(), "fdatasync mybox.quarn");
    FileOps::fdatasync(fd);
  }
  int syncs = 0;
  bool failSync = false;
};

// Turns a task's end into a text a test can compare: the exception's message, or the word
// "succeeded". The task's result is dropped, so a test that needs the value has to await the task
// itself. Comparing with "succeeded" tells only that something failed; tests that care which
// failure compare the whole message.
template <class T>
std::string failureOf(const Task<T>& task) {
  try {
    test::await(task);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "succeeded";
}

// A real box "MyBox" in a temporary folder, held by appBox as start-up holds it.
class QuarnManagerTest : public ::testing::Test, protected test::BoxSandbox {
 protected:
  void SetUp() override {
    test::sharedSettings();
    test::signOutShared();
    // Assigned before openBox() so that the box is opened over the counting layer; set afterwards,
    // the counts of the sync test would miss this box's work.
    boxFileOps = ops;
    openBox();
  }
  void TearDown() override {
    closeBox();
    // Work still queued when the box closes is run here, before the shared settings are signed out
    // and the fixture's members go away.
    runPendingWork();
    test::signOutShared();
  }
  // Waits for the write to end, so the next line of a test can rely on it. It goes through addBox
  // like the program's own writes, which means a failed put is also printed and its exception ends
  // the test.
  void store(std::string_view key, QuarnValue value) {
    test::await(QuarnManager::db().addBox(std::move(value), std::string(key)));
  }
  // Gives the JSON text of a record list in the form the tests expect in the box, so it serves
  // both as input for store() and as the expected stored text.
  template <class R>
  static std::string listText(const std::vector<R>& records) {
    Json list = Json::array();
    for (const R& r : records) list.push_back(r.toJson());
    return toJsonText(list);
  }

  QuarnManager& db = QuarnManager::db();
  const QuarnConstants& keys = QuarnConstants::keys();
  std::shared_ptr<CountingFileOps> ops = std::make_shared<CountingFileOps>();
  test::ConsoleCapture console;
};

// A key that was never written is not a failure. Lists come back empty, single records come back
// as nullopt, the countries as an empty object and the catalogue as a real object of size 0, and
// nothing is printed.
TEST_F(QuarnManagerTest, AFreshBoxGivesEmptyResults) {
  EXPECT_TRUE(test::await(db.getOrderList()).empty());
  EXPECT_TRUE(test::await(OfflineOrderQueue::shared().orders()).empty());
  JsonValue countries = test::await(db.getCountryList());
  EXPECT_TRUE(countries.isObject() && countries.json().empty());
  EXPECT_EQ(test::await(db.getDrawerData()), std::nullopt);
  EXPECT_TRUE(test::await(db.fetchClosedDrawerData()).empty());
  EXPECT_EQ(test::await(db.getDefaultCustomer()), std::nullopt);
  EXPECT_TRUE(test::await(db.getPaymentMethods()).empty());
  EXPECT_TRUE(test::await(db.getCartCustomProductList()).empty());
  EXPECT_TRUE(test::await(db.getCartProductList()).empty());
  EXPECT_TRUE(test::await(db.getCustomerList()).empty());
  EXPECT_TRUE(test::await(db.getHoldCart()).empty());
  EXPECT_TRUE(test::await(db.getCategoryPageProductList()).empty());
  EXPECT_TRUE(test::await(db.getHomeCatalogue())->size() == 0);
  EXPECT_TRUE(test::await(db.getProductIds()).empty());
  EXPECT_TRUE(console.lines().empty());
}

// Round trip of the record types: decode the fixture, store the encoded form, read it through the
// manager and compare records, first in the live box and then after the file was closed and opened
// again.
TEST_F(QuarnManagerTest, EveryKeyReadsBackWhatWasStoredAlsoAfterARestart) {
  const Json sample = Json::parse(test::readFile(test::fixture("database/records.json")));
  // The element type is deduced from what the reader returns, so one helper serves the different
  // record types. A name missing from the fixture throws at sample.at() instead of giving an empty
  // list that would compare equal to nothing stored.
  auto records = [&](const char* name, auto reader) {
    std::vector<decltype(reader(Json()))> out;
    for (const Json& j : sample.at(name)) out.push_back(reader(j));
    return out;
  };
  auto orders = records("orders", [](const Json& j) { return OrdersData::fromMixedJson(j); });
  auto offline = records("offlineOrders", [](const Json& j) { return OfflineOrderModel::fromJson(j); });
  auto closed = records("closedDrawers", [](const Json& j) { return DrawerAmount::fromJson(j); });
  auto customers = records("customers", [](const Json& j) { return CustomersData::fromJson(j); });
  auto payments = records("paymentMethods", [](const Json& j) { return PaymentData::fromJson(j); });
  auto cart = records("cart", [](const Json& j) { return CartModel::fromJson(j); });
  auto holds = records("holdCarts", [](const Json& j) { return HoldCartDataModel::fromJson(j); });
  auto categories = records("categories", [](const Json& j) { return CategoryData::fromJson(j); });
  auto products = records("products", [](const Json& j) { return HomeData::fromJson(j); });
  CustomersData defaultCustomer = customers.front();

  // Has to come before the stores below: closedDrawerDataKey() and holdCartBoxKey() take the
  // current user from the settings, while the other per-user keys are given "7" by hand. The
  // readers use the signed-in user, so the two must agree.
  test::sharedSettings().setUserId("7");
  store(QuarnConstants::orderListKey, listText(orders));
  store(QuarnConstants::offlineOrdersKey, listText(offline));
  store(keys.closedDrawerDataKey(), listText(closed));
  store(QuarnConstants::customerListKey, listText(customers));
  store(QuarnConstants::defaultCustomerKey, toJsonText(defaultCustomer.toJson()));
  store(QuarnConstants::paymentMethodKey, listText(payments));
  store(QuarnConstants::cartBoxKey, listText(cart));
  store(QuarnConstants::customProductsKey, listText(cart));
  store(keys.holdCartBoxKey(), listText(holds));
  store(keys.getCategoryProductsKey("7"), listText(categories));
  store(keys.getHomeProductsKey("7"), listText(products));
  store(QuarnConstants::countryListKey, toJsonText(sample.at("countries")));
  // The product ids are stored as a native list, not as JSON text. One id is a number and the
  // other a text, and checkAll expects the text "15" to stay a text.
  store(keys.getProductIdKey("7"),
        QuarnValue::List{QuarnMap{{"product_id", 12}}, QuarnMap{{"product_id", "15"}, {"sku", "B-15"}}});

  // Run twice with the same expectations. The ASSERT inside leaves only this lambda, not the test,
  // and guards the ids[1] access after it.
  auto checkAll = [&] {
    EXPECT_EQ(test::await(db.getOrderList()), orders);
    EXPECT_EQ(test::await(OfflineOrderQueue::shared().orders()), offline);
    EXPECT_EQ(test::await(db.fetchClosedDrawerData()), closed);
    EXPECT_EQ(test::await(db.getCustomerList()), customers);
    EXPECT_EQ(test::await(db.getDefaultCustomer()), defaultCustomer);
    EXPECT_EQ(test::await(db.getPaymentMethods()), payments);
    EXPECT_EQ(test::await(db.getCartProductList()), cart);
    EXPECT_EQ(test::await(db.getCartCustomProductList()), cart);
    EXPECT_EQ(test::await(db.getHoldCart()), holds);
    EXPECT_EQ(test::await(db.getCategoryPageProductList()), categories);
    EXPECT_EQ(test::await(db.getHomeCatalogue())->products(), products);
    // Comparing the dumps also compares the order of the keys, since the sample is parsed as
    // ordered JSON.
    EXPECT_EQ(test::await(db.getCountryList()).json().dump(), sample.at("countries").dump());
    QuarnValue::List ids = test::await(db.getProductIds());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1].asMap(), (QuarnMap{{"product_id", "15"}, {"sku", "B-15"}}));
  };
  checkAll();
  // The stored forms: JSON texts, and the one native list.
  EXPECT_EQ(box->get(std::string(QuarnConstants::cartBoxKey))->asString(), listText(cart));
  // The key is spelled out here, so a change in how getProductIdKey("7") builds it shows up even
  // though writer and reader would still agree with each other.
  EXPECT_EQ(box->get("/product_ids 7")->kind(), QuarnValue::Kind::List);
  // Reopening forces the second round of checks to rely on what the file holds and on its decoding
  // at load.
  closeBox();
  openBox();
  checkAll();
  EXPECT_TRUE(console.lines().empty());
}

// Without an open box both reads and writes must fail, not pass for an empty box: an empty cart
// here would hide the stored one. Each of the three calls prints one line, its own prefix followed
// by the same error, in call order.
TEST_F(QuarnManagerTest, ReadsFailWhileTheBoxIsNotOpenAndWorkOnceItIs) {
  closeBox();
  EXPECT_NE(failureOf(db.getCartProductList()), "succeeded");
  EXPECT_NE(failureOf(db.getDrawerData()), "succeeded");
  EXPECT_NE(failureOf(db.addBox(QuarnValue("[]"), std::string(QuarnConstants::cartBoxKey))), "succeeded");
  const std::string error = "QuarnError: The box \"MyBox\" is not open yet.";
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"here is the exception fetching Cart Products ids " + error,
                                      "here is the exception fetching cash drawer data " + error,
                                      "Exception at saving /cart_box_name : " + error}));
  // The same manager object reads again once a box is there, so an earlier failure leaves nothing
  // behind that blocks it.
  openBox();
  EXPECT_TRUE(test::await(db.getCartProductList()).empty());
}

// Guards against stale cart lines: whatever the reader may keep between calls, each read has to
// match the text stored at that moment, also across a reopened box.
TEST_F(QuarnManagerTest, CartLinesReadAgainFollowEveryPutAndAReopenedBox) {
  using Lines = std::vector<std::pair<std::int64_t, std::int64_t>>;  // product id, quantity
  const std::string key(QuarnConstants::cartBoxKey);
  auto put = [&](const Lines& lines) {
    std::vector<CartModel> cart;
    for (auto [id, quantity] : lines) cart.push_back(test::cartLine(id, {}, quantity));
    store(key, QuarnValue(listText(cart)));
  };
  // A missing id or quantity becomes -1, which none of the expected lines contain, so a lost field
  // cannot pass as a match.
  auto read = [&] {
    Lines out;
    for (const CartModel& l : test::await(db.getCartProductList()))
      out.emplace_back(l.productId.value_or(-1), l.quantity.value_or(-1));
    return out;
  };
  put({{1, 1}});
  EXPECT_EQ(read(), (Lines{{1, 1}}));
  // Read twice with no put in between: the repeated read must equal the first one.
  EXPECT_EQ(read(), (Lines{{1, 1}}));
  // The same text put again, then a changed one: each read gives what is stored now.
  put({{1, 1}});
  EXPECT_EQ(read(), (Lines{{1, 1}}));
  put({{1, 2}, {7, 1}});
  EXPECT_EQ(read(), (Lines{{1, 2}, {7, 1}}));
  // Damaged after a good text: the failure, not the lines read before.
  store(key, QuarnValue("[{"));
  // The read before this one gave good lines {1, 2} and {7, 1}; returning those here would hide
  // the damage.
  EXPECT_NE(failureOf(db.getCartProductList()), "succeeded");
  put({{3, 1}});
  // The put of {3, 1} was not read before the box closes, so the read below has to find it in the
  // reopened box.
  closeBox();
  openBox();
  EXPECT_EQ(read(), (Lines{{3, 1}}));
  store(key, QuarnValue());
  EXPECT_TRUE(read().empty());
}

// One reader and what it makes of the stored text "null". Both function members are called anew
// for each use, which lets a case be read a second time after another value was stored.
struct NullTextCase {
  const char* reader;
  std::function<Task<bool>(QuarnManager&)> readsAsAbsent;  // fails when the reader fails
  std::function<std::string()> key;
  const char* line;  // nullptr: the text "null" reads as absent
};

// The task is taken by value so that this coroutine owns it while it is suspended; a reference to
// the caller's temporary would dangle. A failure of the reader passes through the co_await and
// fails this task too.
template <class T>
Task<bool> emptyList(Task<std::vector<T>> t) {
  std::vector<T> list = co_await t;
  co_return list.empty();
}

// The four-letter text "null" and a stored null value are different things. Five readers take the
// text for absence and print nothing; the other seven fail on it and print their line, yet take a
// real null as absent.
TEST_F(QuarnManagerTest, TheTextNullIsAbsentForFiveReadersAndAFailureForTheOthers) {
  test::sharedSettings().setUserId("3");
  // Captures only a view, so it may be given nothing shorter-lived than the cases themselves; the
  // key constants passed here fit that.
  auto fixed = [](std::string_view k) { return [k] { return std::string(k); }; };
  const std::vector<NullTextCase> cases = {
      {"getCountryList",
       [](QuarnManager& m) -> Task<bool> {
         JsonValue countries = co_await m.getCountryList();
         co_return countries.json().empty();
       },
       fixed(QuarnConstants::countryListKey), nullptr},
      {"getDrawerData",
       [](QuarnManager& m) -> Task<bool> {
         auto drawer = co_await m.getDrawerData();
         co_return !drawer;
       },
       fixed(QuarnConstants::cashDrawerKey), nullptr},
      {"fetchClosedDrawerData", [](QuarnManager& m) { return emptyList(m.fetchClosedDrawerData()); },
       [] { return QuarnConstants::keys().closedDrawerDataKey(); }, nullptr},
      {"getCartCustomProductList", [](QuarnManager& m) { return emptyList(m.getCartCustomProductList()); },
       fixed(QuarnConstants::customProductsKey), nullptr},
      {"getHoldCart", [](QuarnManager& m) { return emptyList(m.getHoldCart()); },
       [] { return QuarnConstants::keys().holdCartBoxKey(); }, nullptr},
      {"getOrderList", [](QuarnManager& m) { return emptyList(m.getOrderList()); },
       fixed(QuarnConstants::orderListKey), "here is the exception fetching Order List "},
      {"getDefaultCustomer",
       [](QuarnManager& m) -> Task<bool> {
         auto customer = co_await m.getDefaultCustomer();
         co_return !customer;
       },
       fixed(QuarnConstants::defaultCustomerKey), "here is the exception fetching default customer List "},
      {"getPaymentMethods", [](QuarnManager& m) { return emptyList(m.getPaymentMethods()); },
       fixed(QuarnConstants::paymentMethodKey), "here is the exception fetching Payment Methods "},
      {"getCartProductList", [](QuarnManager& m) { return emptyList(m.getCartProductList()); },
       fixed(QuarnConstants::cartBoxKey), "here is the exception fetching Cart Products ids "},
      {"getCustomerList", [](QuarnManager& m) { return emptyList(m.getCustomerList()); },
       fixed(QuarnConstants::customerListKey), "here is the exception fetching Customer List "},
      {"getCategoryPageProductList",
       [](QuarnManager& m) { return emptyList(m.getCategoryPageProductList()); },
       [] { return QuarnConstants::keys().getCategoryProductsKey("3"); },
       "here is the exception fetching Category Products ids "},
      {"getHomeCatalogue",
       [](QuarnManager& m) -> Task<bool> {
         auto catalogue = co_await m.getHomeCatalogue();
         co_return catalogue->size() == 0;
       },
       [] { return QuarnConstants::keys().getHomeProductsKey("3"); },
       "here is the exception fetching Home Products ids "},
  };
  for (const NullTextCase& c : cases) {
    SCOPED_TRACE(c.reader);
    store(c.key(), QuarnValue("null"));
    // Cleared after the store, so the lines compared below come from the read alone.
    console.clear();
    Task<bool> read = c.readsAsAbsent(db);
    if (!c.line) {
      EXPECT_TRUE(test::await(read));
      EXPECT_TRUE(console.lines().empty());
      continue;
    }
    std::string error = failureOf(read);
    EXPECT_NE(error, "succeeded");
    // Exactly one line is expected, and it ends with the same text the caller received.
    EXPECT_EQ(console.lines(), std::vector<std::string>{c.line + error});
    store(c.key(), QuarnValue(nullptr));  // a stored null reads like an absent key
    EXPECT_TRUE(test::await(c.readsAsAbsent(db)));
  }
}

// The cart is emptied by putting null over both keys, not by deleting them or writing "[]". Lines
// are stored first, so the empty results come from the nulls and not from keys that never existed.
TEST_F(QuarnManagerTest, AnEmptiedCartReadsAsTwoEmptyLists) {
  store(QuarnConstants::cartBoxKey, R"([{"product_id":1,"quantity":2}])");
  store(QuarnConstants::customProductsKey, R"([{"type":"custom","quantity":1}])");
  store(QuarnConstants::cartBoxKey, nullptr);
  store(QuarnConstants::customProductsKey, nullptr);
  EXPECT_TRUE(test::await(db.getCartProductList()).empty());
  EXPECT_TRUE(test::await(db.getCartCustomProductList()).empty());
}

// One bad element spoils the whole list. In the first two cases the first payment method is good
// and the second is not, and the reader must fail, not return a list of one that looks complete.
TEST_F(QuarnManagerTest, BadStoredDataNeverGivesAPartialList) {
  struct Case {
    const char* name;
    QuarnValue stored;
  };
  const Case cases[] = {
      {"second element a number", QuarnValue(R"([{"id":"1","payment_slug":"cash"},5])")},
      {"second element refused by the record", QuarnValue(R"([{"id":"1"},{"id":3}])")},
      {"not a list", QuarnValue(R"({"id":"1"})")},
      {"not JSON", QuarnValue(R"([{"id":"1"})")},
      {"not a text", QuarnValue(QuarnValue::List{QuarnMap{{"id", "1"}}})},
      {"a number", QuarnValue(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(QuarnConstants::paymentMethodKey, c.stored);
    console.clear();
    std::string error = failureOf(db.getPaymentMethods());
    EXPECT_NE(error, "succeeded");
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"here is the exception fetching Payment Methods " + error});
  }
  // The single-record readers check the shape as well: a list is no customer, and a bare text is
  // no country map.
  store(QuarnConstants::defaultCustomerKey, "[]");
  EXPECT_NE(failureOf(db.getDefaultCustomer()), "succeeded");
  store(QuarnConstants::countryListKey, "\"IN\"");
  EXPECT_NE(failureOf(db.getCountryList()), "succeeded");
}

// The cached list must agree with getOrderList in content and in what it refuses, while sharing
// decoded orders between lists instead of copying them.
TEST_F(QuarnManagerTest, TheCachedOrdersReadAsTheOrderListAndDecodeEachOrderWhenFirstLookedAt) {
  const Json sample = Json::parse(test::readFile(test::fixture("database/records.json")));
  std::vector<OrdersData> orders;
  for (const Json& j : sample.at("orders")) orders.push_back(OrdersData::fromMixedJson(j));
  // The test picks order 1 further down, so the fixture needs at least two.
  ASSERT_GE(orders.size(), 2u);
  store(QuarnConstants::orderListKey, listText(orders));

  OrderList cached = test::await(db.getCachedOrders());
  // A later write replaces the stored text; the list read before keeps its own.
  store(QuarnConstants::orderListKey, "[]");
  ASSERT_EQ(cached.size(), orders.size());
  for (std::size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cached[i], orders[i]);
    // The keys of an order have to match the decoded record field by field. An order number that
    // is null gives an empty key text; another value gives its text form. The name hides the
    // fixture's own keys member inside this loop.
    const OrderList::Keys& keys = cached.keys(i);
    EXPECT_EQ(keys.id, orders[i].id);
    EXPECT_EQ(keys.orderId, orders[i].orderId);
    EXPECT_EQ(keys.number, orders[i].orderNumber.isNull() ? "" : orders[i].orderNumber.textForm());
  }
  // Copies and lists made of its orders share each decoded order.
  OrderList copy = cached;
  OrderList picked;
  picked.push_back(cached, 1);
  // Addresses are compared, not values: a copied list must hand out the very same decoded order.
  // In picked, the order taken from position 1 sits at position 0, so picked[0] is cached[1].
  EXPECT_EQ(&copy[0], &cached[0]);
  EXPECT_EQ(&picked[0], &cached[1]);

  // What getOrderList refuses, getCachedOrders refuses with the same line.
  const char* damaged[] = {R"([{"id":1},5])", R"([{"id":1},{"id":"2"}])", R"([{"id":1})", "null", "{}"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    store(QuarnConstants::orderListKey, text);
    console.clear();
    // The failure must already come from getting the list, not later when an order is looked at.
    // For [{"id":1},5] that means element 1 is checked although nobody asked for it.
    std::string error = failureOf(db.getCachedOrders());
    EXPECT_NE(error, "succeeded");
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"here is the exception fetching Order List " + error});
    console.clear();
    EXPECT_EQ(failureOf(db.getOrderList()), error);
  }
  store(QuarnConstants::orderListKey, nullptr);
  EXPECT_TRUE(test::await(db.getCachedOrders()).empty());
}

// Two users share one box, and their drawers and held carts must not mix. User 7 stores one of
// each, then the signed-out state and user 9 must see nothing, and after user 9 wrote a drawer,
// user 7 still finds d1 and the held cart.
TEST_F(QuarnManagerTest, PerUserKeysFollowTheSignedInUser) {
  test::sharedSettings().setUserId("7");
  store(keys.closedDrawerDataKey(), R"([{"response":{"id":"d1"},"session_id":"s"}])");
  store(keys.holdCartBoxKey(), R"([{"id":"h1"}])");
  test::signOutShared();
  EXPECT_TRUE(test::await(db.fetchClosedDrawerData()).empty());  // "/closedDrawerData0"
  test::sharedSettings().setUserId("9");
  EXPECT_TRUE(test::await(db.fetchClosedDrawerData()).empty());
  EXPECT_TRUE(test::await(db.getHoldCart()).empty());
  // The counter's closing appends to user 9's own list.
  auto list = test::await(db.fetchClosedDrawerData());
  // The writer replaces the whole value under the key, so adding a drawer means reading the list,
  // appending and storing it again. User 9 started with none, hence a size of 1.
  list.push_back(DrawerAmount::fromJson(Json::parse(R"({"response":{"id":"d2"}})")));
  store(keys.closedDrawerDataKey(), listText(list));
  EXPECT_TRUE(box->containsKey(std::string("/closedDrawerData9")));
  EXPECT_EQ(test::await(db.fetchClosedDrawerData()).size(), 1u);
  test::signOutShared();
  test::sharedSettings().setUserId("7");
  EXPECT_EQ(test::await(db.fetchClosedDrawerData()).front().response->id, "d1");
  EXPECT_EQ(test::await(db.getHoldCart()).size(), 1u);
}

// The returned list belongs to the caller: a second id is appended to it, yet a new read and the
// box itself still hold one id. Under user 5 the key differs, so the list is empty.
TEST_F(QuarnManagerTest, ProductIdsAreAFreshCopyUnderTheCurrentUser) {
  test::sharedSettings().setUserId("4");
  store(keys.getProductIdKey("4"), QuarnValue::List{QuarnMap{{"product_id", 1}}});
  QuarnValue::List ids = test::await(db.getProductIds());
  ids.push_back(QuarnMap{{"product_id", 2}});
  EXPECT_EQ(test::await(db.getProductIds()).size(), 1u);
  EXPECT_EQ(box->get("/product_ids 4")->asList().size(), 1u);
  test::sharedSettings().setUserId("5");
  EXPECT_TRUE(test::await(db.getProductIds()).empty());
  // A text under the id key is a failure, unlike the other lists, which are stored as texts.
  store(keys.getProductIdKey("5"), QuarnValue("not a list"));
  std::string error = failureOf(db.getProductIds());
  EXPECT_EQ(console.lines().back(), "here is the exception fetching product ids " + error);
}

// The put is begun but not awaited, and a read made in the meantime must already give the new
// line, so a reader need not wait for a write to finish.
TEST_F(QuarnManagerTest, AReaderSeesAWriteThatIsStillRunning) {
  Task<void> writing =
      db.addBox(QuarnValue(R"([{"product_id":5,"quantity":1}])"), std::string(QuarnConstants::cartBoxKey));
  auto lines = test::await(db.getCartProductList());
  ASSERT_EQ(lines.size(), 1u);
  // Awaited at the end so that a failure of the write is not lost and the write is over before
  // TearDown closes the box.
  test::await(writing);
}

TEST_F(QuarnManagerTest, AFailedPutIsPrintedAndReachesTheCallerUnchanged) {
  store(QuarnConstants::cartBoxKey, "[]");
  // Closes the box itself and not through closeBox(), which gives the other error, "already been
  // closed" instead of "not open yet". The caller must get this text unchanged, without the prefix
  // that the console line adds.
  test::await(box->close());
  std::string error = failureOf(db.addBox(QuarnValue("[{}]"), std::string(QuarnConstants::cartBoxKey)));
  EXPECT_EQ(error, "QuarnError: Box has already been closed.");
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Exception at saving /cart_box_name : " + error});
}

// Losing a waiting order or a closed drawer is not acceptable, so their puts must reach the disk
// before they report success; other puts skip that cost.
TEST_F(QuarnManagerTest, OfflineOrdersAndClosedDrawersAreSyncedToDiskOthersAreNot) {
  test::sharedSettings().setUserId("2");
  store(QuarnConstants::cartBoxKey, "[]");
  int before = ops->syncs;
  store(QuarnConstants::cartBoxKey, "[]");
  // The baseline is what one cart put costs in syncs. A put under a synced key must cost exactly
  // one more: with a baseline of 0, the counter moves by 1.
  int plainPut = ops->syncs - before;
  before = ops->syncs;
  store(QuarnConstants::offlineOrdersKey, "[]");
  EXPECT_EQ(ops->syncs - before, plainPut + 1);
  before = ops->syncs;
  store(keys.closedDrawerDataKey(), "[]");
  EXPECT_EQ(ops->syncs - before, plainPut + 1);

  ops->failSync = true;
  // With syncs failing, a cart put still succeeds because it does not depend on one, while the
  // offline orders' put must report the failure and not claim the orders are kept.
  EXPECT_EQ(failureOf(db.addBox(QuarnValue("[{}]"), std::string(QuarnConstants::cartBoxKey))), "succeeded");
  std::string error = failureOf(db.addBox(QuarnValue("[]"), std::string(QuarnConstants::offlineOrdersKey)));
  EXPECT_NE(error, "succeeded");
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Exception at saving /get_offline_orders : " + error});
  // Switched back before TearDown, so closing the box does not run into the forced failure.
  ops->failSync = false;
}

}  // namespace

// A catalogue that cannot be read must give an error and leave the stored value untouched, never
// an empty catalogue. Elements are counted from 0 in the message, so in [{"sku":"a"},5] the number
// is element 1.
TEST_F(QuarnManagerTest, ADamagedCatalogueIsAClearErrorAndStaysStored) {
  test::sharedSettings().setUserId("4");
  const std::string key = keys.getHomeProductsKey("4");
  const struct {
    const char* name;
    QuarnValue stored;
    const char* error;  // nullptr: whatever the JSON reader says, the same from both readers
  } cases[] = {
      {"an element that is not an object", QuarnValue(R"([{"sku":"a"},5])"),
       "Element 1 under \"/home_products_key 4\" is a number, not a map"},
      {"a value the record refuses", QuarnValue(R"([{"sku":"a"},{"title":5}])"),
       "Type error reading HomeData.title: expected text or null, got a number"},
      {"not a list", QuarnValue(R"({"sku":"a"})"),
       "The value under \"/home_products_key 4\" is a object, not a list"},
      {"trailing garbage", QuarnValue("[] x"), nullptr},
      {"a real beyond a double", QuarnValue(R"([{"price":1e400}])"),
       "Invalid JSON text: a number too large for a double"},
      {"empty", QuarnValue(""), nullptr},
      {"not a text", QuarnValue(5), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store(key, c.stored);
    console.clear();
    const std::string error = failureOf(db.getHomeCatalogue());
    EXPECT_NE(error, "succeeded");
    if (c.error) {
      EXPECT_EQ(error, c.error);
    }
    // The second read must fail in the same way and print again, so a failure is not remembered as
    // an empty or partly read catalogue.
    EXPECT_EQ(failureOf(db.getHomeCatalogue()), error);
    const std::string line = "here is the exception fetching Home Products ids " + error;
    EXPECT_EQ(console.lines(), (std::vector<std::string>{line, line}));
    EXPECT_EQ(*box->get(QuarnKey(key)), c.stored);
  }
  // A text the fast reader leaves to the general one still reads.
  store(key, R"([{"sku":5,"sku":"b","price":-0}])");
  const auto catalogue = test::await(db.getHomeCatalogue());
  ASSERT_EQ(catalogue->size(), 1u);
  EXPECT_EQ(catalogue->products()[0].sku, "b");
  EXPECT_EQ(catalogue->index().texts(0).sku, "b");
  EXPECT_EQ(test::await(db.getHomeCatalogue())->products(), catalogue->products());
}

// The store's answer is kept as the exact text received, spaces and the unknown "zzz" field
// included, and products, index and categories are read from it. A failed write costs only the
// stored copy: with the box closed the caller still gets a full catalogue.
TEST_F(QuarnManagerTest, AStoreAnswerIsStoredAsItCameAndItsProductsReadFromThatOneText) {
  test::sharedSettings().setUserId("4");
  const std::string key = keys.getHomeProductsKey("4");
  const std::string text =
      " [ {\"product_id\":1,\"title\":\"Café Beans\",\"sku\":\"CB-1\",\"categories\":[3,7],\"zzz\":[1]},\n"
      "{\"product_id\":2,\"title\":\"Tea\",\"categories\":null}, {\"product_id\":3,\"categories\":[7]} ] ";
  const std::vector<HomeData> expected = *readHomeListText(text);
  struct Case {
    const char* name;
    bool boxOpen;
  };
  for (const Case c : {Case{"stored", true}, Case{"the box closed", false}}) {
    SCOPED_TRACE(c.name);
    console.clear();
    if (!c.boxOpen) test::await(box->close());
    HomeCatalogueAnswer answer;
    // Copied, not moved, because the text is used again for the next case and compared with what
    // the box holds.
    answer.text = text;
    answer.count = 3;
    const auto catalogue = test::await(db.putHomeCatalogue(std::move(answer)));
    ASSERT_EQ(catalogue->size(), 3u);
    EXPECT_EQ(catalogue->products(), expected);
    EXPECT_EQ(catalogue->product(0).title, "Café Beans");
    // The index holds the title in lower case with its accent kept, while the product above keeps
    // its own spelling.
    EXPECT_EQ(catalogue->index().texts(0).title, "café beans");
    EXPECT_EQ(catalogue->index().texts(2).id, "3");
    // holds() takes a position and a category id. Position 0 has [3,7], position 1 has null and so
    // belongs to none, and position 2 has only [7].
    EXPECT_TRUE(catalogue->categories().holds(0, 7));
    EXPECT_FALSE(catalogue->categories().holds(1, 7));
    EXPECT_TRUE(catalogue->categories().holds(2, 7));
    EXPECT_FALSE(catalogue->categories().holds(2, 3));
    if (c.boxOpen) {
      // The text as the store sent it, and the catalogue the next read gives.
      EXPECT_EQ(*box->get(QuarnKey(key))->getIf<std::string>(), text);
      // Shared pointers are compared, so the next read must return this same object and not build
      // an equal one.
      EXPECT_EQ(test::await(db.getHomeCatalogue()), catalogue);
      EXPECT_TRUE(console.lines().empty());
    } else {
      EXPECT_EQ(console.lines(), std::vector<std::string>{"Exception at saving " + key +
                                                          " : QuarnError: Box has already been closed."});
    }
  }
  // Records of the general road are stored as the HomeData writer's list.
  openBox();
  HomeCatalogueAnswer general;
  general.records = expected;
  general.count = expected.size();
  const auto catalogue = test::await(db.putHomeCatalogue(std::move(general)));
  EXPECT_EQ(catalogue->products(), expected);
  EXPECT_EQ(*box->get(QuarnKey(key))->getIf<std::string>(), homeListText(expected));
  EXPECT_TRUE(catalogue->categories().holds(2, 7));
}

namespace {

// A catalogue of `products` products whose titles make it about `megabytes` of text.
std::string catalogueText(int products, std::size_t megabytes) {
  // The title length is a whole-number division, so the size is approximate: 3 megabytes over 3
  // products give 1048576 letters each, and 48 over 2000 give 25165. With 0 megabytes the titles
  // are empty. The product count must not be 0.
  const std::string title((megabytes << 20) / static_cast<std::size_t>(products), 'x');
  std::string text = "[";
  for (int id = 1; id <= products; ++id) {
    if (id > 1) text += ',';
    text += "{\"product_id\":" + std::to_string(id) + ",\"title\":\"" + title + "\",\"sku\":\"S" +
            std::to_string(id) + "\"}";
  }
  return text + "]";
}

}  // namespace

// Replacing a catalogue must not first load the old one, which would cost time and memory just to
// be thrown away. Run with a tiny text and with one of about 3 megabytes.
TEST_F(QuarnManagerTest, ASyncAfterARestartReplacesTheStoredCatalogueWithoutReadingIt) {
  test::sharedSettings().setUserId("4");
  const std::string key = keys.getHomeProductsKey("4");
  for (const std::size_t megabytes : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(megabytes);
    store(key, QuarnValue(catalogueText(3, megabytes)));
    reopenBox();  // yesterday's catalogue, as the load left it
    // Taken after the reopening, so that only reads caused by the put below would move the
    // counter.
    const std::size_t read = box->valuesRead();
    HomeCatalogueAnswer answer;
    answer.text = catalogueText(2, megabytes);
    answer.count = 2;
    const auto catalogue = test::await(db.putHomeCatalogue(std::move(answer)));
    EXPECT_EQ(box->valuesRead(), read);
    EXPECT_EQ(catalogue->size(), 2u);
    EXPECT_EQ(test::await(db.getHomeCatalogue()), catalogue);
    reopenBox();
    // The old catalogue had three products and the new one two, so a size of 2 shows the
    // replacement reached the file.
    EXPECT_EQ(test::await(db.getHomeCatalogue())->size(), 2u);
  }
  EXPECT_TRUE(console.lines().empty());
}

// Reading a text of about 48 megabytes must not hold up the event loop. A timer on that loop
// watches the stored text during the read and counts its turns; if the loop were blocked until the
// text was taken out, the count would stay 0.
TEST_F(QuarnManagerTest, AStoredCatalogueIsReadBackWhileTheLoopKeepsTurning) {
  test::sharedSettings().setUserId("4");
  const std::string key = keys.getHomeProductsKey("4");
  store(key, QuarnValue(catalogueText(2000, 48)));
  reopenBox();
  // Each turn of a 1 ms timer notes whether the stored text is still in the block the load
  // read it into: a copy out of it made on the loop leaves no turn before it is out.
  struct Turns {
    std::shared_ptr<BoxImpl> box;
    QuarnKey key;
    int whileInBlock = 0;
  } turns{box, QuarnKey(key)};
  // High priority lets the timer run ahead of the loop's normal sources when it is due, so waiting
  // work does not starve it. It gets a bare pointer to turns, which therefore has to outlive it.
  const guint timer = g_timeout_add_full(
      G_PRIORITY_HIGH, 1,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Turns*>(data);
        if (t->box->keystore().get(t->key)->block()) ++t->whileInBlock;
        return G_SOURCE_CONTINUE;
      },
      &turns, nullptr);
  // The test means something only if the text still lies in the loaded block before the read
  // begins.
  ASSERT_NE(box->keystore().get(QuarnKey(key))->block(), nullptr);
  Task<std::shared_ptr<const StoredCatalogue>> reading = db.getHomeCatalogue();
  const auto catalogue = test::await(reading);
  // Removed while turns is still alive, and before the checks, so the count no longer changes.
  g_source_remove(timer);
  EXPECT_GT(turns.whileInBlock, 0);
  // After the read the value no longer refers to the block the file was loaded into.
  EXPECT_EQ(box->keystore().get(QuarnKey(key))->block(), nullptr);
  ASSERT_EQ(catalogue->size(), 2000u);
  // Ids start at 1 and positions at 0, so the last of 2000 products sits at 1999 and has the sku
  // S2000.
  EXPECT_EQ(catalogue->product(1999).sku, "S2000");
  // Read again: the same catalogue, the text taken out once.
  EXPECT_EQ(test::await(db.getHomeCatalogue()), catalogue);
  EXPECT_TRUE(console.lines().empty());
}
