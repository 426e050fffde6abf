// The 19 endpoints of ApiClient against the loopback store over real sockets: each
// body's members and order, the user-id readings, the body builders, the multipart form,
// and the answers read into their records.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "Models/cart_model/cart_model.h"
#include "Models/decoding_error.h"
#include "Models/hold_cart_model/hold_cart_model.h"
#include "Models/home_model/home_list_text.h"
#include "NetworkManger/api_client.h"
#include "NetworkManger/api_connection.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/json_text.h"
#include "platform/secrets/session_token.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using namespace std::chrono_literals;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;

namespace {

// GoogleTest builds a new fixture object for each test, so orders, customers or held carts that
// one test adds to the store are gone in the next. The token and the cookie jar are reached
// through shared objects instead and have to be put back by hand.
class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the store's address goes into the installation file, and the jar and
    // token must be ready before a test builds a client, since its constructor throws without a
    // jar and reads the token just once.
    store.listen();
    writeInstallation(store.storeUrl());
    test::await(PosCookies::cookie().initCookies());
    setToken(store.issueToken("demo"));
  }
  // The token lives in an object shared by the whole process, so it is emptied here to keep it
  // from reaching the next test.
  void TearDown() override { setToken(""); }
  // Tests call this again to swap the address; creating directories that already exist is no
  // error, and the next client built reads the new file.
  void writeInstallation(const std::string& storeUrl) {
    std::filesystem::create_directories(sandbox.config() + "/corvane-pos");
    test::writeFile(sandbox.config() + "/corvane-pos/installation.json",
                    Json{{"storeUrl", storeUrl}, {"userName", "demo"}, {"password", "demo-pass"}}.dump());
  }
  static void setToken(const std::string& token) { test::await(SessionToken::shared().set(token)); }

  // Needs at least one request already received, since back() on an empty container is undefined.
  // Await the call first, or this shows the request before it.
  const fake_store::ReceivedRequest& last() const { return store.received().back(); }
  // The client is a local that outlives the await, so a coroutine holding a reference to it stays
  // valid until its result is out. Callers must name T, because it cannot be deduced from a lambda
  // passed as a std::function.
  template <class T>
  T call(const std::function<Task<T>(ApiClient&)>& f) {
    ApiClient client;
    return test::await(f(client));
  }

  test::DocumentsSandbox sandbox;
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  test::ConsoleCapture console;
};

// Throws the result away so that endpoints with different answer types fit one table of Task<void>
// functions. An exception still passes through the co_await and fails the test. The task is taken
// by value, so it lives in this coroutine's frame while it runs.
Task<void> drop(Task<JsonValue> t) { co_await t; }
template <class T>
Task<void> drop(Task<T> t) {
  co_await t;
}

// Bodies are compared as exact text, so a changed member order, number form or escape fails the
// test. The account update is sent as a multipart form and has its own test below.
TEST_F(EndpointTest, EveryEndpointSendsItsMembersInOrder) {
  CreateCustomerModel form;
  form.posCustomerId = "customer_id";
  form.posCustomerEmail = "new@example.com";
  // The path is also the label in a failure's trace. An empty body means the text is not compared
  // in the loop.
  struct Case {
    std::string path;
    std::function<Task<void>(ApiClient&)> send;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"login", [](ApiClient& c) { return drop(c.getLoginData("demo", "demo-pass", "guest")); },
       R"({"username":"demo","password":"demo-pass","user_type":"guest"})"},
      {"get-config", [](ApiClient& c) { return drop(c.getProductConfiguration(42)); },
       R"({"logged_in_user_id":42})"},
      {"get-products-id", [](ApiClient& c) { return drop(c.getProductIdData(42)); },
       R"({"logged_in_user_id":42})"},
      {"get-products", [](ApiClient& c) { return drop(c.getHomePageData(42, R"([{"product_id":"101"}])")); },
       R"({"logged_in_user_id":42,"raw_data":"[{\"product_id\":\"101\"}]"})"},
      {"get-all-categories", [](ApiClient& c) { return drop(c.getCategoryData(42)); },
       R"({"logged_in_user_id":42})"},
      {"get-orders", [](ApiClient& c) { return drop(c.getOrdersData(42, 0)); },
       R"({"logged_in_user_id":42,"page":0})"},
      {"create-order", [](ApiClient& c) { return drop(c.createOrder(42, R"({"cart":"[]"})")); },
       R"({"logged_in_user_id":42,"data":"{\"cart\":\"[]\"}"})"},
      {"get-customers", [](ApiClient& c) { return drop(c.getCustomersData(42, 0)); },
       R"({"logged_in_user_id":42,"page":0})"},
      {"delete-customer", [](ApiClient& c) { return drop(c.deletePosCustomer(42, 202)); },
       R"({"logged_in_user_id":42,"customer":202})"},
      {"create-customer",
       [form](ApiClient& c) { return drop(c.getCreateCustomer(42, createCustomerFieldList(form))); }, ""},
      {"get-countries", [](ApiClient& c) { return drop(c.getCountriesData(42)); },
       R"({"logged_in_user_id":42})"},
      {"get-states", [](ApiClient& c) { return drop(c.getStateData(42, "US")); },
       R"({"logged_in_user_id":42,"country_code":"US"})"},
      {"sync-hold-cart", [](ApiClient& c) { return drop(c.syncHoldCart(holdCartGetBody(42))); },
       R"({"hold_cart":{"outlet_id":"1","cashier":42},"action":"get","logged_in_user_id":42})"},
      {"custom_emails",
       [](ApiClient& c) {
         // Each inner list is a pair that starts with a string, so the JSON library reads the
         // braces as an object and not as an array. The ordered type keeps "order" ahead of the
         // user id, as the expected text needs.
         return drop(c.sendOrderEmail(JsonValue(Json{{"order", {{"id", 501}}}, {"logged_in_user_id", 42}})));
       },
       R"({"order":{"id":501},"logged_in_user_id":42})"},
      {"update-order-status", [](ApiClient& c) { return drop(c.changeOrderStatus(501, "completed", 42)); },
       R"({"order_id":501,"order_status":"completed","logged_in_user_id":42})"},
      {"check-coupon",
       [](ApiClient& c) {
         // Customer and cart go in as JSON values and so appear as nested lists in the body,
         // unlike the raw_data and data members above, whose JSON is text inside a string and has
         // its quotes escaped.
         return drop(c.getCartCouponResponse("SAVE10", JsonValue(Json::parse(R"([{"id":42}])")),
                                             JsonValue(Json::parse(R"([{"id":0,"cart_id":0,"cart":[]}])")),
                                             42));
       },
       R"({"coupon_code":"SAVE10","customer":[{"id":42}],"cart":[{"id":0,"cart_id":0,"cart":[]}],"logged_in_user_id":42})"},
      {"create-drawer-perday", [](ApiClient& c) { return drop(c.getDrawerAmount(42, "drawer_note=x")); },
       R"({"logged_in_user_id":42,"drawer":"drawer_note=x"})"},
      {"logout", [](ApiClient& c) { return drop(c.logoutUser(42)); }, R"({"logged_in_user_id":42})"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    ApiClient client;
    // The await returns only once the answer is in, so the store has recorded this row's request
    // before last() is read.
    test::await(k.send(client));
    EXPECT_EQ(last().path, k.path);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().contentType, "application/json");
    if (!k.body.empty()) {
      EXPECT_EQ(last().body, k.body);
    }
  }
  // The "pos" list: always 13 name/value pairs in the form's order, empty fields included.
  Json sent = Json::parse(store.received()[9].body);
  // Index 9 is the tenth row, create-customer, as each row sends one request. A row added or moved
  // ahead of it shifts the index. The assert stops the test before element 12 is touched on a
  // shorter list.
  ASSERT_EQ(sent["pos"].size(), 13u);
  EXPECT_EQ(sent["pos"][0], (Json{{"name", "pos_customer_id"}, {"value", "customer_id"}}));
  EXPECT_EQ(sent["pos"][12]["name"], "pos_customer_country");
  EXPECT_EQ(sent.begin().key(), "logged_in_user_id");
}

// Two rules for a missing id: the client leaves the member out of the bodies it builds itself,
// while the hold-cart builders write an explicit null in both places where the id appears.
TEST_F(EndpointTest, AnAbsentUserIdIsLeftOutButTheHoldCartBodiesSendNull) {
  // "abc" is no number, so the lenient reading gives an empty id and only the page is left in the
  // body.
  test::await(ApiClient().getOrdersData(lenientUserId("abc"), 0));
  EXPECT_EQ(last().body, R"({"page":0})");
  test::await(ApiClient().logoutUser(std::nullopt));
  EXPECT_EQ(last().body, "{}");
  // The builders only make JSON and send nothing, so their result is compared directly and last()
  // plays no part.
  EXPECT_EQ(holdCartGetBody(std::nullopt).json().dump(),
            R"({"hold_cart":{"outlet_id":"1","cashier":null},"action":"get","logged_in_user_id":null})");
  EXPECT_EQ(
      holdCartDeleteBody(std::nullopt, 9).json().dump(),
      R"({"hold_cart":{"database_id":9,"outlet_id":"1","cashier":null},"action":"delete","logged_in_user_id":null})");
  // Only the key order and the cart count are checked here, so new fields inside HoldData or
  // CartModel do not disturb this test. The ordered JSON type iterates in insertion order, which
  // makes the key lists meaningful.
  Json insert = holdCartInsertBody(std::nullopt, HoldData{}, {CartModel{}}).json();
  std::vector<std::string> keys;
  for (const auto& [k, v] : insert.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"logged_in_user_id", "hold_cart", "action"}));
  keys.clear();
  for (const auto& [k, v] : insert["hold_cart"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"hold_data", "cart_data", "outlet_id", "cashier"}));
  EXPECT_TRUE(insert["hold_cart"]["cashier"].is_null());
  EXPECT_EQ(insert["hold_cart"]["cart_data"].size(), 1u);
}

// Both readings must accept the same texts. They differ only in the refusal: the lenient one gives
// an empty id, the strict one throws std::invalid_argument.
TEST_F(EndpointTest, UserIdReadings) {
  struct Case {
    std::string text;
    UserId id;
  };
  // Surrounding blanks and a single sign are accepted, but the rest must be a whole number to its
  // last character, so "4.2" and "42x" give no id. The twenty nines do not fit in 64 bits and also
  // give no id instead of being clamped.
  for (const Case& k : std::vector<Case>{{"42", 42},
                                         {" 42 ", 42},
                                         {"+7", 7},
                                         {"-3", -3},
                                         {"0", 0},
                                         {"abc", {}},
                                         {"", {}},
                                         {"4.2", {}},
                                         {"42x", {}},
                                         {"99999999999999999999", {}},
                                         {"++1", {}}}) {
    EXPECT_EQ(lenientUserId(k.text), k.id) << k.text;
    // This asks whether an id is present, not whether it is nonzero, so "0" takes the first branch
    // and must be read as the id 0.
    if (k.id) {
      EXPECT_EQ(strictUserId(k.text), *k.id);
    } else {
      EXPECT_THROW(strictUserId(k.text), std::invalid_argument) << k.text;
    }
  }
}

// Ids come out as JSON strings whatever their type in the list: 7 becomes "7". Entries are joined
// by a comma and a space, which is why the text is compared exactly and not as parsed JSON.
TEST_F(EndpointTest, ProductListTextIsBuiltWithTheJsonEncoder) {
  auto text = [](const char* json) { return productListText(JsonValue(Json::parse(json))); };
  EXPECT_EQ(text("[]"), "[]");
  EXPECT_EQ(text(R"([{"product_id":7}])"), R"([{"product_id":"7"}])");
  EXPECT_EQ(text(R"([{"product_id":12},{"product_id":"15"}])"),
            R"([{"product_id":"12"}, {"product_id":"15"}])");
  // A floating-point id keeps its fraction, so 12.0 becomes "12.0" and not "12".
  EXPECT_EQ(text(R"([{"product_id":12.0}])"), R"([{"product_id":"12.0"}])");
  // A hostile id stays one JSON text.
  std::string hostile = text(R"([{"product_id":"1\"},{\"x\":\"\\"}])");
  Json back = Json::parse(hostile);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]["product_id"], "1\"},{\"x\":\"\\");
  // Three shapes are refused: an object in place of the list, an entry that is no object, and an
  // entry without product_id.
  EXPECT_THROW(text(R"({"product_id":1})"), ApiDecodingError);
  EXPECT_THROW(text(R"([1])"), ApiDecodingError);
  EXPECT_THROW(text(R"([{"id":1}])"), ApiDecodingError);

  // The store reads it back: the products come in the list's order.
  ProductIdAnswer ids = test::await(ApiClient().getProductIdData(1));
  ASSERT_TRUE(ids.isList);
  auto products = test::await(ApiClient().getHomePageData(1, productListText(ids.ids))).products();
  ASSERT_EQ(products.size(), ids.ids.size());
  // Product 101 first and a variable product fourth are facts of the demo data, so reordering that
  // file breaks these lines.
  EXPECT_EQ(products[0].productId, 101);
  EXPECT_EQ(products[3].type, "variable");
}

// The id list is read element by element and keeps only the ids; a damaged list is refused
// with the text the catalogue's request would give, and an answer that is no list is kept.
TEST_F(EndpointTest, TheProductIdAnswerKeepsOnlyTheIds) {
  // The refusal is text carried inside the answer and not an exception, so a damaged list still
  // returns normally from the call. An empty text means there is nothing to refuse.
  struct Case {
    const char* what;
    std::string answer;
    bool isList;
    std::vector<Json> ids;
    const char* refusal;
    std::size_t count;  // what the till reports the store sent
  };
  // A single bad entry empties the whole id list, even with good ids on both sides of it, while
  // the count still tells how many entries arrived: ids 1, null and 3 give no ids and a count of
  // 3. An object in place of a list counts as 1.
  const Case cases[] = {
      {"ids among other fields",
       R"([{"product_id":7,"title":"x"}, {"sku":"s","product_id":"15"}])",
       true,
       {Json(7), Json("15")},
       "",
       2},
      {"empty lists", "[[],[],[]]", true, {}, "An entry of the product ids has no product id.", 3},
      {"a null id after good ones",
       R"([{"product_id":1},{"product_id":null},{"product_id":3}])",
       true,
       {},
       "An entry of the product ids has no product id.",
       3},
      {"no list", R"({"message":"none"})", false, {}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.scriptNext("get-products-id", fake_store::ScriptedAnswer{200, "application/json", c.answer, {}});
    ProductIdAnswer answer = call<ProductIdAnswer>([](ApiClient& a) { return a.getProductIdData(1); });
    EXPECT_EQ(answer.isList, c.isList);
    EXPECT_EQ(answer.ids, c.ids);
    EXPECT_EQ(answer.refusal, c.refusal);
    EXPECT_EQ(answer.count(), c.count);
  }
  // A list that is no JSON fails as any answer that is no JSON does, whatever comes before.
  store.scriptNext("get-products-id",
                   fake_store::ScriptedAnswer{200, "application/json", R"([[], {"product_id":1,])", {}});
  // The leading [] alone would only set the refusal text, but the broken syntax after it makes the
  // call throw, so a syntax fault outranks a missing id.
  EXPECT_ANY_THROW(call<ProductIdAnswer>([](ApiClient& a) { return a.getProductIdData(1); }));
}

TEST_F(EndpointTest, DrawerTextKeepsItsSevenMembersWhateverTheNote) {
  // The two absent amounts, today's sale and the total, are written as "0" so that their members
  // never drop out, and card_sale stands at "0.0" without being passed in.
  std::string text =
      drawerText("cash & carry = ok", std::string("100"), std::nullopt, std::string("50.5"), std::nullopt);
  // A space becomes +, & becomes %26 and = becomes %3D. Left as they are, the note's own
  // separators would split it into further members.
  EXPECT_EQ(text,
            "drawer_note=cash+%26+carry+%3D+ok&opening_balance=100&today_sale=0&cash_sale=50.5&total_sale=0"
            "&card_sale=0.0&platform=vantle-app");
  // The round trip shows that the encoded note comes back from the store as it was typed. Both
  // optionals are asserted before they are dereferenced.
  auto amount = test::await(ApiClient().getDrawerAmount(1, text));
  ASSERT_TRUE(amount.has_value());
  ASSERT_TRUE(amount->response.has_value());
  EXPECT_EQ(amount->response->drawerNote.textForm(), "cash & carry = ok");
  EXPECT_EQ(amount->response->openingBalance.textForm(), "100");
}

TEST_F(EndpointTest, UpdateManagerSendsSevenTextPartsAndTheOptionalPicture) {
  auto account = test::await(
      ApiClient().getUpdatedAccountData(1, "Dee", "Moe", "d@example.com", "demo-pass", "", "", std::nullopt));
  EXPECT_EQ(account.response, true);
  std::string body = last().body;
  EXPECT_EQ(last().contentType.rfind("multipart/form-data; boundary=", 0), 0u);
  // Each part carries one Content-Disposition header, so counting them counts the parts. Searching
  // on from p + 1 steps past the match just found.
  std::size_t parts = 0;
  for (auto p = body.find("Content-Disposition"); p != std::string::npos;
       p = body.find("Content-Disposition", p + 1))
    ++parts;
  EXPECT_EQ(parts, 7u);
  // The names are searched with their quotes, so a longer name that merely contains one of them
  // does not count as a match.
  for (const char* name :
       {"\"logged_in_user_id\"", "\"pos-user-fname\"", "\"pos-user-lname\"", "\"pos-user-email\"",
        "\"pos-user-ppwd\"", "\"pos-user-npwd\"", "\"pos-user-cpwd\""}) {
    EXPECT_NE(body.find(name), std::string::npos) << name;
  }
  EXPECT_LT(body.find("pos-user-fname"), body.find("pos-user-cpwd"));

  test::TempDir dir;
  std::string picture = dir.file("me.PNG");
  // The content is no real picture, and the image/png expected below goes with the file name,
  // whose upper-case ending .PNG must be recognised too.
  test::writeFile(picture, "\x89PNG fake");
  account = test::await(
      ApiClient().getUpdatedAccountData(1, "Dee", "Moe", "d@example.com", "demo-pass", "n1", "n1", picture));
  EXPECT_EQ(account.response, true);
  body = last().body;
  EXPECT_NE(body.find("filename=\"me.PNG\""), std::string::npos);
  EXPECT_NE(body.find("Content-Type: image/png"), std::string::npos);
  ASSERT_TRUE(account.data.isObject());
  EXPECT_NE(account.data.json()["url"].get<std::string>().find("me.PNG"), std::string::npos);
  // A name without an ending and one with an unknown ending both fall back to the general binary
  // type.
  EXPECT_EQ(http::mediaTypeForFileName("/a/b/notes"), "application/octet-stream");
  EXPECT_EQ(http::mediaTypeForFileName("x.weird"), "application/octet-stream");

  // A wrong current password is refused by the store, and the answer says so.
  account = test::await(
      ApiClient().getUpdatedAccountData(1, "Dee", "Moe", "d@example.com", "wrong", "", "", std::nullopt));
  // A refusal by the store is a normal answer with response false and an error text, so callers
  // must check the record and cannot rely on an exception.
  EXPECT_EQ(account.response, false);
  EXPECT_TRUE(account.error.has_value());
}

TEST_F(EndpointTest, AnswersOfTheStoreReadIntoTheirRecords) {
  auto login = test::await(ApiClient().getLoginData("demo", "demo-pass", "guest"));
  ASSERT_TRUE(login && login->success == true);
  EXPECT_EQ(login->authkey->substr(0, 3), "eyJ");
  // A failed login likewise gives a record with success false. An absent record stands for an
  // empty answer, so the two must be told apart.
  auto refused = test::await(ApiClient().getLoginData("demo", "wrong", "guest"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->success, false);

  auto config = test::await(ApiClient().getProductConfiguration(1));
  ASSERT_TRUE(config && config->apifScript);
  EXPECT_EQ(config->apifScript->corvaneCurrency, "USD");

  EXPECT_EQ(test::await(ApiClient().getCategoryData(1)).size(), 3u);
  auto orders = test::await(ApiClient().getOrdersData(1, 0));
  // The size is asserted because orders[0] is read here and again for the order e-mail at the end.
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].orderId, 502);  // newest first

  // The cart is JSON text inside the order's own JSON text, hence the escaped quotes. The expected
  // total is worked out from it: 2 at 9.50 is 19.00.
  auto order = test::await(ApiClient().createOrder(
      1,
      R"({"cart":"[{\"product_id\":101,\"name\":\"Beans\",\"price\":\"9.50\",\"quantity\":2}]","payment_mode":"cash"})"));
  ASSERT_TRUE(isCreatedOrderAnswer(order.json()));
  EXPECT_EQ(readCreatedOrder(order.json()).orderTotal, "19.00");
  // The demo's two orders and the one just created make three, so this must stay after
  // createOrder.
  EXPECT_EQ(test::await(ApiClient().getOrdersData(1, 0)).size(), 3u);

  CreateCustomerModel form;
  form.posCustomerId = "customer_id";
  form.posCustomerEmail = "new@example.com";
  form.posCustomerFname = "New";
  auto created = test::await(ApiClient().getCreateCustomer(1, createCustomerFieldList(form)));
  EXPECT_EQ(created.success, 1);
  EXPECT_EQ(test::await(ApiClient().getCustomersData(1, 0)).json().size(), 3u);

  // The demo's held carts, then the one put on hold here.
  const std::size_t demoHeld = store.data()["holdCarts"].size();
  // The held count was read just before this line, since data() gives the store's live data and
  // would already include the new cart afterwards.
  test::await(ApiClient().syncHoldCart(holdCartInsertBody(1, HoldData{}, {})));
  auto held = HoldCartModel::fromJson(test::await(ApiClient().syncHoldCart(holdCartGetBody(1))).json());
  ASSERT_TRUE(held.data.has_value());
  EXPECT_EQ(held.data->size(), demoHeld + 1);

  EXPECT_EQ(test::await(ApiClient().getStateData(1, "US")).json()["states"]["CA"], "California");
  EXPECT_EQ(test::await(ApiClient().changeOrderStatus(501, "refunded", 1)).json()["success"], true);
  EXPECT_EQ(test::await(ApiClient().sendOrderEmail(
                            JsonValue(Json{{"order", orders[0].toJson()}, {"logged_in_user_id", 1}})))
                .json()["status"],
            "success");
}

// An answer over a megabyte is decoded by a worker (its tree, and a page of orders its records)
// and comes out as the loop would have read it; its failures come back the same way.
TEST_F(EndpointTest, ALargeAnswerIsReadOffTheLoopAsOnIt) {
  // A reference into the store's live data, so the orders pushed below are served by the next
  // request.
  Json& orders = store.data()["orders"];
  // Copied and not referenced, because push_back can move the elements and leave a reference to
  // orders[0] dangling.
  const Json first = orders[0];
  for (int i = 0; i < 8; ++i) {
    Json big = first;
    big["id"] = 600 + i;
    big["order_id"] = 600 + i;
    // Eight notes of 200 KiB make about 1.6 million bytes. Each is filled with its own letter, a
    // to h, so orders that were swapped or mixed up would not compare equal.
    big["pos_order_note"] = std::string(200 * 1024, static_cast<char>('a' + i));
    orders.push_back(std::move(big));
  }
  std::vector<OrdersData> page = test::await(ApiClient().getOrdersData(1, 0));
  ASSERT_EQ(page.size(), 10u);
  std::vector<OrdersData> expected;
  // Walks the last ten orders backwards, newest first, as the page lists them. With ten orders i
  // starts at 10, the body sees 9 down to 0, and the loop ends when 0 > 0 fails.
  for (std::size_t i = orders.size(); i-- > orders.size() - 10;)
    expected.push_back(OrdersData::fromJson(orders[i]));
  EXPECT_EQ(page, expected);

  // Valid JSON but no list, so the orders endpoint refuses it after decoding. With a "[" in front
  // and nothing to close it, the next answer fails in the parsing instead, and both must reach the
  // caller as the same exception type.
  const std::string bigObject = Json{{"pad", std::string(2 * 1024 * 1024, 'x')}}.dump();
  store.scriptNext("get-orders", ScriptedAnswer{200, "application/json", bigObject, {}});
  EXPECT_THROW(test::await(ApiClient().getOrdersData(1, 0)), ApiDecodingError);
  store.scriptNext("get-orders", ScriptedAnswer{200, "application/json", "[" + bigObject, {}});
  EXPECT_THROW(test::await(ApiClient().getOrdersData(1, 0)), ApiDecodingError);
  // The customers endpoint returns raw JSON, so the same object is accepted there and must arrive
  // with its full two mebibytes of padding.
  store.scriptNext("get-customers", ScriptedAnswer{200, "application/json", bigObject, {}});
  EXPECT_EQ(test::await(ApiClient().getCustomersData(1, 0)).json()["pad"].get<std::string>().size(),
            2u * 1024 * 1024);
}

TEST_F(EndpointTest, ACatalogueAnswerOfProductsWithoutIdsOrWithBytesAfterItIsRefused) {
  using namespace std::string_literals;
  std::string empties = "[";
  // The text comes to 1,047,001 bytes: 698,000 for the objects, 348,999 commas and two brackets.
  // None of the objects has an id.
  for (int i = 0; i < 349000; ++i) empties += i ? ",{}" : "{}";
  empties += ']';
  // The s suffix keeps the embedded zero bytes. A plain literal would be cut at the first \0 when
  // turned into a string, and the bytes after the list would never be sent.
  for (const std::string& body :
       {empties, R"([{"product_id":1},{"title":"x"}])"s, "[{\"product_id\":1}]\0[]"s,
        "[{\"product_id\":1}] []"s, "{\"product_id\":1}\0"s}) {
    // The cut to 40 characters keeps the very long body out of a failure message.
    SCOPED_TRACE(body.substr(0, 40));
    store.scriptNext("get-products", ScriptedAnswer{200, "application/json", body, {}});
    EXPECT_THROW(test::await(ApiClient().getHomePageData(1, "[]")), ApiDecodingError);
  }
  store.scriptNext("get-products", ScriptedAnswer{200, "application/json", R"([{"product_id":5}])", {}});
  EXPECT_EQ(test::await(ApiClient().getHomePageData(1, "[]")).products().at(0).productId, 5);
}

// What the whole answer's tree gave before the general road read one element at a time: the
// records, or the first fault's message.
std::string wholeTreeFault(const std::string& body, std::vector<HomeData>& records) {
  try {
    // The order of the steps decides which fault wins. The whole text is parsed first, then the
    // ids of the whole list are checked, and only then are records read, so a missing id near the
    // end is reported ahead of a bad sku before it.
    const Json tree = parseJsonText(body);
    requireProductIds(tree);
    // Records read before a fault stay in the output list, so it is complete only when the
    // returned text is empty.
    for (const Json& e : tree) {
      if (!e.is_object()) return "An element of the answer is not a JSON object.";
      records.push_back(HomeData::fromJson(e));
    }
    // An empty text means no fault. Only parsing errors get the prefix below, so their handler has
    // to stand ahead of the general one.
    return "";
  } catch (const JsonTextError& e) {
    return std::string("The answer cannot be decoded: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
}

// A list the list reader is not sure of takes the general road element by element: the same
// records, and the same faults in the same order, as the whole answer's tree.
TEST_F(EndpointTest, ACatalogueOffTheListReaderGivesTheWholeTreesRecordsAndFaults) {
  // A good first element, so that a fault in what follows comes after at least one readable
  // product.
  const std::string pad = R"({"product_id":1,"title":"Cable 2-0 m","price":-0})";
  // For a repeated key the later value replaces the earlier, so sku 5 and then "b" reads as "b".
  // In the raw literals \x01 stays a backslash and letters, an escape JSON does not have, while
  // \xFF sits in an ordinary literal and is one real byte that is not UTF-8. The last body is 601
  // lists deep.
  for (const std::string& body : {
           // Records: a repeated key whose first value the record refuses.
           "[" + pad + R"(,{"product_id":2,"sku":5,"sku":"b"},{"product_id":3,"price":1e-400}])",
           // Faults.
           "[" + pad + R"(,{"product_id":2,"sku":5}])",
           "[" + pad + R"(,5,{"title":"no id"}])",
           "[" + pad + R"(,{"product_id":2,"sku":5,"sku":"b"},5])",
           "[" + pad + R"(,{"product_id":null,"sku":5,"sku":"b"}])",
           "[" + pad + R"(,{"product_id":2,"price":1e400}])",
           "[" + pad + R"(,{"product_id":2,"price":18446744073709551616e400}])",
           "[" + pad + R"(,{"product_id":2,"price":-1e400)",
           "[" + pad + R"(,{"product_id":2,"price":1e400 x)",
           "[" + pad + R"(,{"product_id":2,"sku":x,"price":1e400}])",
           "[" + pad + R"(,{"product_id":2,"title":"\ud800","price":1e400}])",
           "[" + pad + R"(,{"product_id":2}] x)",
           "[" + pad + R"(,{"product_id":2,"title":"a\x01"}])",
           "[" + pad + ",{\"product_id\":2,\"title\":\"\xFF\"}]",
           "[" + pad + R"(,{"product_id":2},])",
           "[" + pad + R"(,{"product_id":18446744073709551616}])",
           "[" + std::string(600, '[') + std::string(600, ']') + "]",
       }) {
    SCOPED_TRACE(body);
    std::vector<HomeData> expected;
    // The expected result is computed from the same body and not written out, so a reworded parser
    // message does not break the test as long as both roads give it.
    const std::string fault = wholeTreeFault(body, expected);
    store.scriptNext("get-products", ScriptedAnswer{200, "application/json", body, {}});
    try {
      const HomeCatalogueAnswer answer = test::await(ApiClient().getHomePageData(1, "[]"));
      EXPECT_EQ(fault, "");
      EXPECT_EQ(answer.products(), expected);
      EXPECT_EQ(answer.count, expected.size());
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), fault);
      // Without this check, an exception with an empty message would equal an empty fault and pass
      // for success.
      EXPECT_NE(fault, "");
    }
  }
}

// An empty body with status 200 has three outcomes, depending on the endpoint: an empty optional,
// a null JSON value, or ApiDecodingError where a list or a record is required.
TEST_F(EndpointTest, AnEmptyJsonAnswerIsAbsentForSomeAndAFailureForOthers) {
  auto empty = [this](const std::string& path) {
    store.scriptNext(path, ScriptedAnswer{200, "application/json", "", {}});
  };
  empty("login");
  EXPECT_FALSE(test::await(ApiClient().getLoginData("a", "b", "guest")).has_value());
  empty("get-config");
  EXPECT_FALSE(test::await(ApiClient().getProductConfiguration(1)).has_value());
  empty("create-order");
  EXPECT_TRUE(test::await(ApiClient().createOrder(1, "{}")).isNull());
  empty("create-drawer-perday");
  EXPECT_FALSE(test::await(ApiClient().getDrawerAmount(1, "")).has_value());
  empty("get-products");
  EXPECT_THROW(test::await(ApiClient().getHomePageData(1, "[]")), ApiDecodingError);
  empty("create-customer");
  EXPECT_THROW(test::await(ApiClient().getCreateCustomer(1, JsonValue(Json::array()))), ApiDecodingError);
  empty("get-countries");
  EXPECT_TRUE(test::await(ApiClient().getCountriesData(1)).isNull());
  // A member of the wrong kind fails the whole read with the record's error.
  store.scriptNext("logout", ScriptedAnswer{200, "application/json", R"({"success":true,"status":401})", {}});
  // DecodingError comes from reading a record's member, whereas ApiDecodingError stands for an
  // answer that does not have the shape the endpoint needs.
  EXPECT_THROW(test::await(ApiClient().logoutUser(1)), DecodingError);
  // An HTML answer reaches a raw endpoint as text and fails a list endpoint.
  store.scriptNext("get-customers", ScriptedAnswer{200, "text/html", "<b>down</b>", {}});
  EXPECT_EQ(*test::await(ApiClient().getCustomersData(1, 0)).asString(), "<b>down</b>");
  store.scriptNext("get-orders", ScriptedAnswer{200, "text/html", "<b>down</b>", {}});
  EXPECT_THROW(test::await(ApiClient().getOrdersData(1, 0)), ApiDecodingError);
}

TEST_F(EndpointTest, TheClientReadsTheTokenWhenItIsBuilt) {
  // Built while the token from SetUp is in place, so the change below must not reach it.
  ApiClient early;
  std::string later = store.issueToken("demo");
  setToken(later);
  test::await(early.getCountriesData(1));
  // This proves something only if issueToken gives a different token on each call for the same
  // user.
  EXPECT_NE(*last().header("authkey"), later);
  test::await(ApiClient().getCountriesData(1));
  EXPECT_EQ(*last().header("authkey"), later);
  setToken("");
  test::await(ApiClient().getCountriesData(1));
  // With an empty token the header is still sent, with an empty value. header() returns a pointer,
  // so its presence is asserted before it is dereferenced.
  ASSERT_NE(last().header("authkey"), nullptr);
  EXPECT_EQ(*last().header("authkey"), "");
}

TEST_F(EndpointTest, BuildingFailsWithoutAJarAStoreAddressOrOverPlainHttpToAnotherMachine) {
  // The jar belongs to the shared cookie object, so it is kept and put back, or later clients
  // could not be built. EXPECT_THROW does not end the test when it fails, so the restoring line is
  // still reached.
  auto kept = PosCookies::cookie().zqPosAppCookies;
  PosCookies::cookie().zqPosAppCookies.reset();
  EXPECT_THROW(ApiClient(), ApiError);
  PosCookies::cookie().zqPosAppCookies = kept;

  // Refused in turn are an empty address, plain http to another machine, a scheme other than http
  // even on the loopback address, and text that is no URL.
  for (const char* bad : {"", "http://shop.example/", "ftp://127.0.0.1/", "not a url"}) {
    writeInstallation(bad);
    EXPECT_THROW(ApiClient(), ApiError) << bad;
  }
  writeInstallation("https://shop.example");  // a missing "/" is added
  // Nothing is sent to this address; only the base the client works out is compared.
  EXPECT_EQ(ApiClient().baseAddress(), "https://shop.example/wp-json/pos/v1/");
  std::filesystem::remove(sandbox.config() + "/corvane-pos/installation.json");
  EXPECT_THROW(ApiClient(), ApiError);
}

// A desktop allows about a thousand descriptors: each connection must close once its one request
// is answered, also with a service that keeps connections open (the till asks it to close), or
// the till stops after a thousand requests.
TEST_F(EndpointTest, NoConnectionOutlivesItsAnswer) {
  // Listing the directory needs a descriptor of its own, but both counts include it, so it cancels
  // out in the difference. The path exists on Linux.
  auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  // Counted before the session exists, so whatever the session keeps open shows up in the
  // difference.
  const auto before = openFiles();
  // One session serves all the requests, so connections it held back for reuse would pile up here.
  http::Session session;
  for (int i = 0; i < 2000; ++i) {
    http::Request request;
    request.url = store.storeUrl() + "wp-json/pos/v1/get-config";
    request.contentType = "application/json";
    request.body = "{}";
    http::Response answer = test::await(session.send(request));
    ASSERT_EQ(answer.status, 200) << i;
  }
  // The condition is never true, so this simply runs the loop for 200 ms and lets closes still
  // under way finish.
  test::runUntil([] { return false; }, 200ms);
  // A small margin is allowed for descriptors opened for other reasons, while one left open per
  // request would give a difference of about 2000.
  EXPECT_LT(openFiles() - before, 50);
}

}  // namespace
