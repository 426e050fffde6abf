/*
 * Checks the sale state and connection flag that GlobalData holds for the whole process, and the
 * network tracking that updates the flag. Through data() the tests reach one shared object, so the
 * fixture signs out and resets the process state before and after each test. Connection tests set
 * internetAvailable directly or let a fake service drive it through initiateNetworkTracking.
 * Console lines are compared exactly, since some calls print only when something has changed.
 */
#include "Database/global_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Models/decoding_error.h"
#include "helper/network_listener.h"
#include "platform/async/loop.h"
#include "platform/connectivity/connectivity.h"
#include "shared_settings.h"
#include "support/console_capture.h"
#include "support/process_state.h"
#include "support/test_env.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

// A network state service under the test's control.
class FakeConnectivity final : public ConnectivityService {
 public:
  explicit FakeConnectivity(NetworkState state) : state_(std::move(state)) {}
  Task<NetworkState> checkConnectivity() override { return ready(state_); }
  Stream<NetworkState>& onConnectivityChanged() override { return changes_; }
  // The state is stored before the event goes out, so a listener that answers the event with a
  // fresh check gets the new state.
  void change(NetworkState state) {
    state_ = state;
    changes_.add(std::move(state));
  }

 private:
  NetworkState state_;
  Stream<NetworkState> changes_;
};

class GlobalDataTest : public ::testing::Test {
 protected:
  // The console is cleared after signing out, so lines printed by that step don't count in a
  // test's exact comparison.
  void SetUp() override {
    test::sharedSettings();
    test::signOutShared();
    console.clear();
    test::resetProcessState();
  }
  void TearDown() override {
    test::resetProcessState();
    test::signOutShared();
  }
  static GlobalData& g() { return GlobalData::data(); }
  // Lists the entries in the order they are held, so a comparison checks the order as well as the
  // amounts.
  std::vector<std::string> breakdown() {
    std::vector<std::string> out;
    for (auto& [k, v] : g().paymentDetails().entries) out.push_back(k + "=" + v);
    return out;
  }

  test::ConsoleCapture console;
};

TEST_F(GlobalDataTest, AFreshSaleStateHasAnEmptyDiscountAndCouponAndAZeroBreakdown) {
  EXPECT_EQ(breakdown(),
            (std::vector<std::string>{"Total=0.00", "Pay By Cash=0.00", "Pay By Other=0.00", "Change=0.00"}));
  EXPECT_TRUE(g().currentDiscount().is_object() && g().currentDiscount().empty());
  EXPECT_TRUE(g().couponData().is_object() && g().couponData().empty());
}

// Keys are compared with their case: "total" is refused just like the unknown "Tip", each printing
// one line and changing nothing. Clearing sets the amounts back to 0.00 and keeps the four keys.
TEST_F(GlobalDataTest, OnlyTheFourBreakdownKeysCanBeSetAndTheyKeepTheirOrder) {
  g().setPaymentDetails("Change", "9.50");
  g().setPaymentDetails("Total", "80.50");
  g().setPaymentDetails("total", "1.00");
  g().setPaymentDetails("Tip", "2.00");
  EXPECT_EQ(breakdown(), (std::vector<std::string>{"Total=80.50", "Pay By Cash=0.00", "Pay By Other=0.00",
                                                   "Change=9.50"}));
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Key not found", "Key not found"}));
  g().clearPaymentData();
  EXPECT_EQ(breakdown(),
            (std::vector<std::string>{"Total=0.00", "Pay By Cash=0.00", "Pay By Other=0.00", "Change=0.00"}));
}

TEST_F(GlobalDataTest, TheCouponCartBodyWrapsTheGivenList) {
  EXPECT_EQ(g().getCartForCouponVerification(Json::array()).dump(), R"([{"id":0,"cart_id":0,"cart":[]}])");
  EXPECT_EQ(g().getCartForCouponVerification(Json::parse(R"([{"product_id":7}])")).dump(),
            R"([{"id":0,"cart_id":0,"cart":[{"product_id":7}]}])");
}

// Spaces around the number and a single sign are accepted. An absent id, or a text that is not
// wholly a whole number, gives 0, and so does one too large for 64 bits, such as the twenty nines.
TEST_F(GlobalDataTest, TheCouponCustomerBodyCarriesTheSignedInUserIdAsANumber) {
  struct Case {
    const char* stored;  // nullptr: no user id
    std::int64_t id;
  };
  const Case cases[] = {{nullptr, 0},
                        {"17", 17},
                        {"x", 0},
                        {"17.0", 0},
                        {"", 0},
                        {" 17 ", 17},
                        {"-3", -3},
                        {"+5", 5},
                        {"+-5", 0},
                        {"1e3", 0},
                        {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    if (c.stored) {
      test::sharedSettings().setUserId(c.stored);
    } else {
      test::signOutShared();
    }
    Json body = g().getCustomerDetailsBody();
    // Comparing the dumped text also shows that the id goes out unquoted.
    EXPECT_EQ(body.dump(), Json::array({Json{{"id", c.id}}}).dump()) << (c.stored ? c.stored : "absent");
    EXPECT_TRUE(body[0]["id"].is_number_integer());
  }
}

// Four calls print two lines: the first call, and the one after the flag flips. The repeats print
// nothing.
TEST_F(GlobalDataTest, CheckConnectionGivesTheFlagAndPrintsOnlyAChange) {
  GlobalData::internetAvailable = true;
  EXPECT_TRUE(GlobalData::checkConnection());
  EXPECT_TRUE(GlobalData::checkConnection());
  GlobalData::internetAvailable = false;
  EXPECT_FALSE(GlobalData::checkConnection());
  EXPECT_FALSE(GlobalData::checkConnection());
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Internet connection status :- true",
                                                       "Internet connection status :- false"}));
}

TEST_F(GlobalDataTest, AutomaticResyncRunsOnlyOnlineWithAutoSyncExactlyEnable) {
  struct Case {
    bool online;
    const char* autoSync;  // nullptr: absent
    bool runs;
  };
  const Case cases[] = {{false, "enable", false}, {true, nullptr, false}, {true, "enabled", false},
                        {true, "Enable", false},  {true, "", false},      {true, "enable", true}};
  for (const Case& c : cases) {
    // Signing out removes the setting of the row before, which the row without one relies on.
    test::signOutShared();
    if (c.autoSync) test::sharedSettings().setAllowAutoSync(c.autoSync);
    GlobalData::internetAvailable = c.online;
    // Forgets the state printed last. Several rows in a row are online, and without this the later
    // ones would print no connection line and miss the expected list.
    GlobalData::printedConnection.reset();
    console.clear();
    int calls = 0;
    // The callback runs inside the call, as the count is checked right after it without running
    // the loop. The connection is checked, and printed, before the resync is triggered.
    g().callResyncMethod([&] { ++calls; });
    std::string label = std::string(c.online ? "online " : "offline ") + (c.autoSync ? c.autoSync : "absent");
    EXPECT_EQ(calls, c.runs ? 1 : 0) << label;
    std::vector<std::string> expected{std::string("Internet connection status :- ") +
                                      (c.online ? "true" : "false")};
    if (c.runs) expected.push_back("triggerresync");
    EXPECT_EQ(console.lines(), expected) << label;
  }
}

TEST_F(GlobalDataTest, NetworkTrackingSetsTheFlagAtStartAndFollowsChanges) {
  // Probing localhost keeps the test independent of an outside network.
  setProbeHosts({"localhost", "localhost"});
  auto fake = std::make_shared<FakeConnectivity>(NetworkState{"none"});
  setConnectivityService(fake);
  // Starts at the opposite value, so the false seen below must come from the tracking.
  GlobalData::internetAvailable = true;
  test::await(initiateNetworkTracking());
  EXPECT_FALSE(GlobalData::internetAvailable);
  fake->change({"wifi"});
  // A change reaches the flag through later work on the loop, so the test waits for it; at the
  // start, awaiting the tracking is enough.
  ASSERT_TRUE(test::runUntil([] { return GlobalData::internetAvailable; }));
  fake->change({"none"});
  ASSERT_TRUE(test::runUntil([] { return !GlobalData::internetAvailable; }));
}

TEST_F(GlobalDataTest, NetworkTrackingProbesTheInternetWhenANetworkIsThere) {
  setProbeHosts({"localhost", "localhost"});
  setConnectivityService(std::make_shared<FakeConnectivity>(NetworkState{"wifi"}));
  test::await(initiateNetworkTracking());
  EXPECT_TRUE(GlobalData::internetAvailable);
}

}  // namespace
