// The cart controller over a fake repository, and its repository against the loopback store
// and a real box: the hold and coupon bodies, the custom lines, emptying.

#include "screens/pos_cart_screen/Bloc/pos_cart_bloc.h"

#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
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

// The id serves as product id, line id and part of the name, so a test can recognise a line by one
// number.
CartModel line(std::int64_t id, const char* price, std::int64_t qty, const char* type = "simple") {
  CartModel l = test::simpleLine(id, "Line " + std::to_string(id), price, qty);
  l.id = id;
  l.type = type;
  return l;
}

// Keeps the cart in memory in place of the box and the server. The fail switches choose how a call
// goes wrong, and the recorded notes, codes and emptyings show what the controller asked for.
class FakeCartRepo : public PosCartScreenRepository {
 public:
  Task<std::vector<CartModel>> getCartLines() override {
    if (failRead) throw std::runtime_error("read failed");
    // Works on a copy. Appending to the member itself would add the custom lines to the regular
    // ones again at each read.
    std::vector<CartModel> lines = regular;
    lines.insert(lines.end(), custom.begin(), custom.end());
    co_return lines;
  }
  Task<std::optional<CustomersData>> getDefaultCustomer() override { co_return customer; }
  Task<std::optional<CartModel>> addCustomProduct(CartModel l) override {
    // A failed write is reported as an empty result and not as an exception, unlike a failed read.
    if (failWrite) co_return std::nullopt;
    custom.push_back(l);
    co_return l;
  }
  Task<JsonValue> addToHoldCart(std::string note) override {
    // Recorded before the failure is thrown, so a refused attempt is noted too.
    notes.push_back(note);
    if (answerFails) throw std::runtime_error("Connection refused");
    co_return answer;
  }
  Task<JsonValue> verifyCoupon(std::string code) override {
    codes.push_back(code);
    if (answerFails) throw std::runtime_error("Connection refused");
    co_return answer;
  }
  Task<void> emptyCart() override {
    // The count lets a listener tell whether the cart had already been emptied when a topic was
    // posted.
    ++emptied;
    regular.clear();
    custom.clear();
    co_return;
  }

  std::vector<CartModel> regular, custom;
  std::optional<CustomersData> customer;
  JsonValue answer;
  bool answerFails = false, failRead = false, failWrite = false;
  std::vector<std::string> notes, codes;
  int emptied = 0;
};

// Joins the controller to the fake repository, records its states, and listens to the two cart
// topics.
class PosCartBlocTest : public BlocFixture {
 protected:
  void SetUp() override {
    BlocFixture::SetUp();
    repo = std::make_shared<FakeCartRepo>();
    bloc = std::make_unique<PosCartScreenBloc>(repo);
    log = std::make_unique<StateRecorder<PosCartScreenBloc>>(*bloc);
    for (std::string_view topic : {topics::kNotifyCartCleared, topics::kNotifyHoldCartUpdate}) {
      subs.push_back(NotifyCenter::instance().subscribe(topic, [this, topic](const std::any&) {
        // The text holds the emptying count at the moment of the post. "after 1 emptying"
        // therefore proves that the cart was emptied first; a post that came too early would read
        // "after 0 emptying".
        posts.push_back(std::string(topic) + " after " + std::to_string(repo->emptied) + " emptying");
      }));
    }
  }
  // Waits for no particular number of states, so it also suits events that emit nothing. A few
  // rounds of pending work are enough, since the fake answers without a network.
  void send(PosCartScreenEvents e) {
    bloc->add(std::move(e));
    for (int i = 0; i < 5; ++i) runPendingWork();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : log->states) out.push_back(stateName(s));
    return out;
  }
  // Reads the last state and throws if it is not a failure, so an older failure cannot satisfy a
  // check.
  std::string failure() const { return std::get<PosCartScreenFailedState>(log->states.back()).error; }

  std::shared_ptr<FakeCartRepo> repo;
  std::unique_ptr<PosCartScreenBloc> bloc;
  std::unique_ptr<StateRecorder<PosCartScreenBloc>> log;
  std::vector<Subscription> subs;
  std::vector<std::string> posts;
};

TEST_F(PosCartBlocTest, LoadsRegularThenCustomLinesAndTheCustomerWhenStored) {
  send(FetchCartDetailsEvent{});
  ASSERT_EQ(names(), std::vector<std::string>{"PosCartScreenSuccessState"});
  // An empty cart is a success without lines, not a failure.
  EXPECT_TRUE(std::get<PosCartScreenSuccessState>(log->states[0]).lines.empty());
  repo->regular = {line(1, "2", 1), line(2, "3", 1)};
  repo->custom = {line(3, "4", 1, "custom")};
  send(FetchCartDetailsEvent{});
  auto lines = std::get<PosCartScreenSuccessState>(log->states[1]).lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].productId, 3);
  // Nothing stored: nothing emitted.
  send(FetchDefaultCustomerEvent{});
  // The count is still two, one for each fetch of the cart: a missing default customer is passed
  // over in silence.
  EXPECT_EQ(log->states.size(), 2u);
  repo->customer = CustomersData{};
  repo->customer->id = 201;
  send(FetchDefaultCustomerEvent{});
  EXPECT_EQ(std::get<PosDefaultCustomerSuccessState>(log->states.back()).customer.id, 201);
  repo->failRead = true;
  send(FetchCartDetailsEvent{});
  EXPECT_EQ(failure(), "read failed");
  EXPECT_TRUE(consoleHas("Error fetching cart Details for Cart Screen read failed"));
}

// Goes through four ways a hold can fail: success false, success missing, success of the wrong
// type, and a failed connection. The cart and the topics are checked once after all four, and then
// a hold that works follows.
TEST_F(PosCartBlocTest, AHoldEmptiesTheCartOnlyWhenTheServerSaysSo) {
  repo->regular = {line(1, "2", 1)};
  repo->answer = JsonValue(Json{{"success", false}});
  send(HoldCartEvent{"later"});
  EXPECT_EQ(names(), (std::vector<std::string>{"PosCartScreenLoadingState", "PosCartScreenFailedState"}));
  EXPECT_EQ(failure(), "Something went wrong!!");
  repo->answer = JsonValue(Json{{"message", "no success at all"}});
  send(HoldCartEvent{"later"});
  EXPECT_EQ(failure(), "Something went wrong!!");
  repo->answer = JsonValue(Json{{"success", "yes"}});
  send(HoldCartEvent{"later"});
  // The text "yes" is not taken for true; the wrong type has a message of its own.
  EXPECT_EQ(failure(), "The server's \"success\" is not a boolean");
  repo->answerFails = true;
  send(HoldCartEvent{"later"});
  EXPECT_EQ(failure(), "Connection refused");
  EXPECT_EQ(repo->emptied, 0);
  EXPECT_EQ(repo->regular.size(), 1u);
  EXPECT_TRUE(posts.empty());

  repo->answerFails = false;
  repo->answer = JsonValue(Json{{"success", true}});
  send(HoldCartEvent{"for Anna"});
  EXPECT_EQ(std::get<PosHoldCartSuccessState>(log->states.back()).message,
            "Cart added to hold successfully!!");
  EXPECT_EQ(repo->emptied, 1);
  // The order counts as well: the cart is emptied, then the cleared topic is posted, then the one
  // for the held carts.
  EXPECT_EQ(posts, (std::vector<std::string>{"notifyCartCleared after 1 emptying",
                                             "notifyHoldCartUpdate after 1 emptying"}));
}

TEST_F(PosCartBlocTest, ACouponAnswerSucceedsOnlyWithItsCouponMap) {
  struct Case {
    Json answer;
    std::string outcome;
  };
  // Success true is not enough: without a "coupon" entry, or with one that is plain text, the
  // answer fails. A refusal shows the server's "error" text if there is one, even when "success"
  // is missing, and the general text otherwise. The accepted answer comes first, so that the six
  // failures after it can show that they leave it in place.
  const std::vector<Case> cases = {
      {{{"success", true}, {"coupon", {{"code", "SAVE10"}, {"type", "percent"}, {"price", 10}}}}, "success"},
      {{{"success", true}}, "Something went wrong!!"},
      {{{"success", true}, {"coupon", "SAVE10"}}, "Something went wrong!!"},
      {{{"success", false}, {"error", "Invalid coupon code."}}, "Invalid coupon code."},
      {{{"success", false}}, "Something went wrong!!"},
      {{{"error", "Expired."}}, "Expired."},
      {Json::array(), "The server's answer is not a map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    // Cleared for each case, so that the two states expected below are this case's own.
    log->states.clear();
    repo->answer = JsonValue(c.answer);
    send(VerifyCouponEvent{"save10"});
    ASSERT_EQ(log->states.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<PosCartScreenLoadingState>(log->states[0]));
    if (c.outcome == "success") {
      EXPECT_EQ(std::get<CouponVerifySuccessState>(log->states[1]).answer.json(), c.answer);
    } else {
      EXPECT_EQ(failure(), c.outcome);
    }
  }
  // The controller keeps the accepted coupon with the code as typed; a refusal leaves it.
  EXPECT_EQ(GlobalData::data().couponData(), cases[0].answer);
  // The typed "save10" is kept, not the "SAVE10" of the server's answer.
  EXPECT_EQ(GlobalData::data().appliedCouponCode(), "save10");
  GlobalData::data().couponData() = Json::object();
}

TEST_F(PosCartBlocTest, ClearingPostsAfterTheCartIsEmptyAndCustomLinesComeBack) {
  send(ClearCartDataEvent{});
  EXPECT_EQ(std::get<PosCartSuccessState>(log->states.back()).message, "Cart cleared successfully!!");
  EXPECT_EQ(posts, std::vector<std::string>{"notifyCartCleared after 1 emptying"});
  send(AddCustomProductEvent{line(7, "5", 1, "custom")});
  EXPECT_EQ(std::get<PosCartCustomProductSuccessState>(log->states.back()).line->productId, 7);
  repo->failWrite = true;
  send(AddCustomProductEvent{line(8, "5", 1, "custom")});
  // A failed write still ends in the success state, but with no line in it, so a receiver has to
  // check the line before using it.
  EXPECT_FALSE(std::get<PosCartCustomProductSuccessState>(log->states.back()).line);
}

// ---- PosCartScreenRepoMain: real HTTP to the loopback store, a real box.

class PosCartRepoTest : public BlocFixture {
 protected:
  // Writes the two kinds of line under their separate keys, as the repository reads them. An empty
  // list is stored as an empty array.
  void storeCart(const std::vector<CartModel>& regular, const std::vector<CartModel>& custom) {
    Json r = Json::array(), c = Json::array();
    for (const auto& l : regular) r.push_back(l.toJson());
    for (const auto& l : custom) c.push_back(l.toJson());
    store(std::string(QuarnConstants::cartBoxKey), toJsonText(r));
    store(std::string(QuarnConstants::customProductsKey), toJsonText(c));
  }
  PosCartScreenRepoMain repo;
};

TEST_F(PosCartRepoTest, AHoldSendsTheWholeCartWithTheCustomerAndTheUserIdAsANumber) {
  // Stored as text, while the body must carry the number 15 without quotes.
  appStoragePref().setUserId("15");
  store(std::string(QuarnConstants::defaultCustomerKey),
        toJsonText(Json{{"id", 201}, {"email", "walkin@example.com"}, {"first_name", "Walk-in"}}));
  storeCart({line(101, "9.50", 2)}, {line(5001, "3.00", 1, "custom")});
  JsonValue answer = await(repo.addToHoldCart("for Anna"));
  EXPECT_EQ(answer.json()["success"], true);
  ASSERT_EQ(bodiesTo("sync-hold-cart").size(), 1u);
  const std::string& bytes = server->received().back().body;
  // Keys in order, the custom line after the regular one, the user id as 15.
  EXPECT_EQ(
      bytes.rfind(R"({"logged_in_user_id":15,"hold_cart":{"hold_data":{"id":201,"cart_id":201,"date":")", 0),
      0u)
      << bytes;
  Json body = parseJsonText(bytes);
  EXPECT_EQ(body["hold_cart"]["hold_data"]["note"], "for Anna");
  EXPECT_EQ(body["hold_cart"]["hold_data"]["customer"][0]["email"], "walkin@example.com");
  ASSERT_EQ(body["hold_cart"]["cart_data"].size(), 2u);
  EXPECT_EQ(body["hold_cart"]["cart_data"][0]["product_id"], 101);
  EXPECT_EQ(body["hold_cart"]["cart_data"][1]["type"], "custom");
  // The expected line goes through toJson and fromJson once, because the line that was sent had
  // also been written to the box and read back.
  EXPECT_EQ(body["hold_cart"]["cart_data"][0], CartModel::fromJson(line(101, "9.50", 2).toJson()).toJson());
  // The end of the body is checked as text too, since parsing would not show the order of the
  // keys. The outlet id is text here and the cashier a number.
  EXPECT_NE(bytes.find(R"(],"outlet_id":"1","cashier":15},"action":"insert"})"), std::string::npos) << bytes;
  std::vector<std::string> keys;
  for (const auto& [k, v] : body["hold_cart"]["hold_data"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "cart_id", "date", "time", "note", "customer"}));

  await(repo.verifyCoupon("SAVE10"));
  // This body holds nothing that changes with time, so it is compared whole. The id under
  // "customer" is the user's 15 and not the default customer's 201, and the cart list is empty
  // although two lines are stored.
  EXPECT_EQ(
      server->received().back().body,
      R"({"coupon_code":"SAVE10","customer":[{"id":15}],"cart":[{"id":0,"cart_id":0,"cart":[]}],"logged_in_user_id":15})");
}

// Without a customer the keys stay in the body with null values; they are not left out.
TEST_F(PosCartRepoTest, AHoldWithoutADefaultCustomerSendsNulls) {
  storeCart({line(101, "9.50", 1)}, {});
  await(repo.addToHoldCart("n"));
  Json hold = bodiesTo("sync-hold-cart").back()["hold_cart"]["hold_data"];
  EXPECT_TRUE(hold["id"].is_null());
  EXPECT_TRUE(hold["cart_id"].is_null());
  ASSERT_EQ(hold["customer"].size(), 1u);
  for (const auto& [k, v] : hold["customer"][0].items()) EXPECT_TRUE(v.is_null()) << k;
  // The loop above would pass on an empty object, so the number of keys is checked as well.
  EXPECT_EQ(hold["customer"][0].size(), 11u);
}

TEST_F(PosCartRepoTest, TheCouponAnswersComeBackWhole) {
  JsonValue good = await(repo.verifyCoupon("save10"));
  EXPECT_EQ(good.json()["coupon"]["type"], "percent");
  // A refused coupon comes back as an ordinary answer. Turning it into a failure is the
  // controller's work.
  JsonValue bad = await(repo.verifyCoupon("NOPE"));
  EXPECT_EQ(bad.json()["error"], "Invalid coupon code.");
  // A user id that is not a number is left out of the coupon body.
  appStoragePref().setUserId("abc");
  // The request is still sent with such a user id; just the key is dropped.
  await(repo.verifyCoupon("NOPE"));
  EXPECT_EQ(server->received().back().body.find("logged_in_user_id"), std::string::npos);
}

TEST_F(PosCartRepoTest, AFailedHoldKeepsTheWholeCart) {
  storeCart({line(101, "9.50", 1)}, {line(5001, "3.00", 1, "custom")});
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "1"}};
  server->scriptNext("sync-hold-cart", ScriptedAnswer{500, "application/json", R"({"message":"down"})", {}});
  // The controller shares ownership of its repository, so this test makes one of its own in place
  // of the fixture's member.
  auto repo = std::make_shared<PosCartScreenRepoMain>();
  PosCartScreenBloc bloc(repo);
  StateRecorder<PosCartScreenBloc> log(bloc);
  bloc.add(HoldCartEvent{"n"});
  // The answer comes over real HTTP, so the test waits for the state instead of running a fixed
  // number of rounds.
  ASSERT_TRUE(runUntil([&] { return std::holds_alternative<PosCartScreenFailedState>(bloc.state()); }));
  EXPECT_EQ(await(readCartLines()).size(), 2u);
  // The discount belongs to the cart being kept and must survive the failure too.
  EXPECT_FALSE(GlobalData::data().currentDiscount().empty());
}

TEST_F(PosCartRepoTest, CustomIdsAreDrawnAgainUntilNoLineHasThem) {
  storeCart({line(7, "1", 1)}, {line(8, "1", 1, "custom")});
  // 8 is taken by the stored custom line and 7 by the regular one, so the third draw, 9, is the
  // first that fits. This shows that both lists are searched.
  std::vector<std::int64_t> draws = {8, 7, 9};
  std::size_t next = 0;
  PosCartScreenRepoMain drawing([&] { return draws[next++]; });
  CartModel typed = line(7, "5", 1, "custom");
  typed.remove = JsonValue("7-abcdefghijklmnopqrst");
  std::optional<CartModel> stored = await(drawing.addCustomProduct(typed));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->productId, 9);
  EXPECT_EQ(stored->id, 9);
  // The number at the start of the remove key follows the new id, "7-" becoming "9-", while the
  // text after it stays.
  EXPECT_EQ(stored->remove, JsonValue("9-abcdefghijklmnopqrst"));
  EXPECT_EQ(await(QuarnManager::db().getCartCustomProductList()).size(), 2u);
  EXPECT_TRUE(consoleHas("new customCartData: 2"));
}

TEST_F(PosCartRepoTest, EmptyingClearsCouponDiscountAndBothKeys) {
  // One line of each kind is stored because they lie under different keys, and emptying has to
  // reach both.
  storeCart({line(101, "9.50", 1)}, {line(5001, "3.00", 1, "custom")});
  GlobalData::data().couponData() = Json{{"success", true}};
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "1"}};
  await(repo.emptyCart());
  EXPECT_TRUE(GlobalData::data().couponData().empty());
  EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
  EXPECT_TRUE(await(QuarnManager::db().getCartProductList()).empty());
  EXPECT_TRUE(await(QuarnManager::db().getCartCustomProductList()).empty());
}

}  // namespace
