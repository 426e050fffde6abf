/*
 * Tests the internet check and the network change listener against a scripted resolver, a fake
 * network monitor and a fake clock, so that no test waits for real time. A typical test sets what
 * each host name answers, starts a check or registers a listener, and runs the pending work. It
 * then compares the answers received, the console lines and the number of look-ups. The fixture
 * installs the clock, the probe hosts and the service process-wide before each test and resets
 * that state afterwards.
 */
#include "platform/connectivity/connectivity.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Database/global_data.h"
#include "fake_store.h"
#include "helper/network_listener.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/paths.h"
#include "support/console_capture.h"
#include "support/fake_monitor.h"
#include "support/fake_resolver.h"
#include "support/process_state.h"
#include "support/test_env.h"

using namespace till;
using namespace std::chrono_literals;

namespace {

class ConnectivityTest : public ::testing::Test {
 protected:
  // The fixture's members are built before this runs, so monitor.get() is ready for the service.
  // The host order matters to the tests: first.test is asked before second.test.
  void SetUp() override {
    test::resetProcessState();
    clock = std::make_shared<FakeClock>();
    setClock(clock);
    setProbeHosts({"first.test", "second.test"});
    service = std::make_shared<NetworkMonitorConnectivity>(monitor.get());
    setConnectivityService(service);
  }
  void TearDown() override { test::resetProcessState(); }

  // Lets GIO's idle signals and our posted work run.
  void settle() {
    // One piece of work may post another, so a single round is not enough. The count is fixed
    // rather than running until a result arrives, because some tests leave a look-up hanging on
    // purpose.
    for (int i = 0; i < 5; ++i) runPendingWork();
  }

  // Registering also starts an initial check, so after settling, answers already holds one entry
  // before any network change.
  void listen() {
    listenToNetworkChanges([this](bool online) { answers.push_back(online); });
  }

  test::FakeResolver resolver;
  test::FakeMonitor monitor;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<NetworkMonitorConnectivity> service;
  test::ConsoleCapture console;
  std::vector<bool> answers;
};

TEST_F(ConnectivityTest, ProbeAsksTheSecondHostOnlyWhenTheFirstGivesNothing) {
  // A failed look-up (nullopt) and a successful one with no addresses (empty vector) are separate
  // inputs, yet both count as no answer and move the probe on to the second host.
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> first;  // nullopt: the look-up fails
    std::optional<std::vector<std::string>> second;
    bool expected;
    int secondLookups;
  };
  const std::vector<Case> cases = {
      {"first answers", std::vector<std::string>{"93.184.216.34"}, std::nullopt, true, 0},
      {"first fails, second answers", std::nullopt, std::vector<std::string>{"2606:2800:220:1::1"}, true, 1},
      {"first empty, second answers", std::vector<std::string>{}, std::vector<std::string>{"1.2.3.4"}, true,
       1},
      {"both fail", std::nullopt, std::nullopt, false, 1},
      {"both empty", std::vector<std::string>{}, std::vector<std::string>{}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the look-up counts afresh, so the expected counts below are per case and do not add
    // up over the table.
    resolver.reset();
    if (c.first)
      resolver.answer("first.test", *c.first);
    else
      resolver.fail("first.test");
    if (c.second)
      resolver.answer("second.test", *c.second);
    else
      resolver.fail("second.test");
    EXPECT_EQ(test::await(hasInternetConnection()), c.expected);
    EXPECT_EQ(resolver.lookups("first.test"), 1);
    EXPECT_EQ(resolver.lookups("second.test"), c.secondLookups);
  }
}

// The store decides, not the internet: its own address accepting a connection is online
// without any name look-up (a loopback or shop-network store on a machine without DNS); a
// stopped store leaves the public probe to decide.
TEST_F(ConnectivityTest, TheStoresOwnAddressCountsBeforeTheProbe) {
  fake_store::FakeStore store(fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath()));
  store.listen();
  // The port is kept because the store's address is written to the installation file only once; a
  // store that listens again must do so on the same port to match it.
  const int port = store.port();
  std::filesystem::create_directories(installationConfigDirectory());
  test::writeFile(installationConfigDirectory() + "/installation.json",
                  nlohmann::json{{"storeUrl", store.storeUrl()}}.dump());
  struct Case {
    const char* name;
    bool storeUp;
    bool probeAnswers;
    bool online;
  };
  const std::vector<Case> cases = {
      {"the store answers, no DNS", true, false, true},
      {"the store is down, the internet up", false, true, true},
      {"neither", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolver.reset();
    if (c.storeUp) {
      store.listen(port);
    } else {
      store.stop();
    }
    if (c.probeAnswers) {
      // Only the first host needs an answer here, since the probe stops at the first one that
      // gives an address.
      resolver.answer("first.test", {"93.184.216.34"});
    } else {
      resolver.fail("first.test");
      resolver.fail("second.test");
    }
    EXPECT_EQ(test::await(hasInternetConnection()), c.online);
    if (c.storeUp) {
      // With both hosts failing in this case, true can only come from the store; the zero count
      // shows that no name was asked first.
      EXPECT_EQ(resolver.lookups("first.test"), 0);
    }
  }
  // EXPECT failures do not end the test, so the file is removed even after a mismatch and is not
  // left to point later checks at this store.
  std::filesystem::remove(installationConfigDirectory() + "/installation.json");
}

TEST_F(ConnectivityTest, LookupsThatHangTimeOutAfterFiveThenFourSeconds) {
  resolver.hold("first.test");
  resolver.hold("second.test");
  Task<bool> probe = hasInternetConnection();
  settle();
  // One millisecond short of the first limit: the second host must not have been asked yet.
  clock->advance(4999ms);
  EXPECT_EQ(resolver.lookups("second.test"), 0);
  clock->advance(1ms);
  // Lets the time-out cancel the first look-up and start the second, whose four seconds count from
  // here. The whole probe thus ends at 5000 + 4000 = 9000 ms.
  settle();
  EXPECT_EQ(resolver.lookups("second.test"), 1);
  EXPECT_EQ(resolver.cancelled(), 1);
  clock->advance(3999ms);
  EXPECT_FALSE(probe.done());
  clock->advance(1ms);
  settle();
  ASSERT_TRUE(probe.done());
  EXPECT_FALSE(probe.result());
  EXPECT_EQ(resolver.cancelled(), 2);
}

TEST_F(ConnectivityTest, ALateAnswerAfterTheTimeOutChangesNothing) {
  resolver.hold("first.test");
  // An empty answer ends the second look-up at once, so the probe finishes with false right after
  // the first host's five seconds.
  resolver.answer("second.test", {});
  Task<bool> probe = hasInternetConnection();
  clock->advance(5000ms);
  settle();
  ASSERT_TRUE(probe.done());
  EXPECT_FALSE(probe.result());
  resolver.release("first.test", {"1.2.3.4"});  // ends as cancelled
  settle();
  EXPECT_FALSE(probe.result());
}

TEST_F(ConnectivityTest, InitialCheckAnswersWithoutAConsoleLine) {
  resolver.answer("first.test", {"1.2.3.4"});
  listen();
  settle();
  EXPECT_EQ(answers, (std::vector<bool>{true}));
  EXPECT_TRUE(console.lines().empty());
  EXPECT_EQ(resolver.lookups("second.test"), 0);
}

TEST_F(ConnectivityTest, NoNetworkAnswersFalseWithoutAnyLookup) {
  monitor.setAvailable(false);
  // Delivers the monitor's signal before the new service exists, so that it starts out offline
  // instead of seeing a change.
  settle();
  auto offline = std::make_shared<NetworkMonitorConnectivity>(monitor.get());
  setConnectivityService(offline);
  listen();
  settle();
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_TRUE(resolver.asked().empty());
}

TEST_F(ConnectivityTest, ChangesAreReportedWithTheirConsoleLines) {
  resolver.answer("first.test", {"1.2.3.4"});
  listen();
  settle();
  // Drops the initial check's true, leaving only answers caused by changes.
  answers.clear();

  monitor.setAvailable(false);
  settle();
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Connection Status was updated: [none]", "No Network (WiFi/Mobile)"}));
  int asked = static_cast<int>(resolver.asked().size());

  console.clear();
  monitor.setAvailable(true);
  settle();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Connection Status was updated: [other]",
                                                       "Internet Connection Available"}));
  // Coming back online costs exactly one look-up, as the first host answers.
  EXPECT_EQ(static_cast<int>(resolver.asked().size()), asked + 1);

  console.clear();
  resolver.fail("first.test");
  resolver.fail("second.test");
  monitor.setAvailable(false);
  settle();
  monitor.setAvailable(true);
  settle();
  // Going offline and coming back each write lines, so only the last one tells the outcome. The
  // false below would look the same for a missing network; this line tells the two apart.
  EXPECT_EQ(console.lines().back(), "No Internet despite network");
  EXPECT_EQ(answers.back(), false);
}

TEST_F(ConnectivityTest, ARouteChangeThatKeepsTheStateIsNotAChange) {
  resolver.answer("first.test", {"1.2.3.4"});
  listen();
  settle();
  monitor.routeChanged();
  settle();
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(ConnectivityTest, ANewListenerReplacesTheOldOne) {
  resolver.answer("first.test", {"1.2.3.4"});
  listen();
  settle();
  std::vector<bool> second;
  listenToNetworkChanges([&](bool online) { second.push_back(online); });
  settle();
  EXPECT_EQ(second, (std::vector<bool>{true}));
  monitor.setAvailable(false);
  settle();
  // The old listener keeps its initial true and does not hear of the loss, which only the new one
  // receives.
  EXPECT_EQ(answers, (std::vector<bool>{true}));
  EXPECT_EQ(second, (std::vector<bool>{true, false}));
}

TEST_F(ConnectivityTest, OnlyTheNewestProbeDecides) {
  // The state goes to "other" with a slow name service, then to none and back to "other"
  // with a quick one: the slow probe's late "offline" must not overwrite the newer answer.
  resolver.answer("first.test", {"1.2.3.4"});
  listen();
  settle();
  answers.clear();
  resolver.hold("first.test");
  resolver.hold("second.test");
  monitor.setAvailable(false);
  settle();
  monitor.setAvailable(true);  // this probe hangs
  settle();
  // Applies to look-ups made from now on; the one already held stays pending.
  resolver.answer("first.test", {"1.2.3.4"});
  monitor.setAvailable(false);
  settle();
  monitor.setAvailable(true);  // this one answers at once
  settle();
  // Each loss of the network gives a false and the quick probe gives the true; the hanging probe
  // has added nothing so far.
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
  clock->advance(9000ms);  // the hanging probe times out: false, overtaken
  settle();
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(console.lines().back(), "Internet Connection Available");
}

// The network's changes never show a store or internet that came back on an unchanged
// network: asking again does, and tells the listener, or the flag when none listens.
TEST_F(ConnectivityTest, AskingAgainTellsTheListenerWhatTheProbeSaysNow) {
  resolver.fail("first.test");
  resolver.fail("second.test");
  listen();
  settle();
  ASSERT_EQ(answers, (std::vector<bool>{false}));
  resolver.answer("first.test", {"1.2.3.4"});
  // The monitor has not changed since the false above, so the new true comes from asking again.
  EXPECT_TRUE(test::await(checkConnectionAgain()));
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));

  // A change while the probe asked for hangs decides; the late answer is dropped.
  resolver.hold("first.test");
  resolver.hold("second.test");
  Task<bool> asked = checkConnectionAgain();
  settle();
  monitor.setAvailable(false);
  settle();
  clock->advance(9000ms);
  settle();
  // The overtaken task still completes, so a caller awaiting it is not left waiting; only its
  // report to the listener is dropped.
  EXPECT_TRUE(asked.done());
  // The last false comes from losing the network. Had the late probe reported too, there would be
  // a fourth entry.
  EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));

  stopListeningToNetworkChanges();
  monitor.setAvailable(true);
  settle();
  resolver.answer("first.test", {"1.2.3.4"});
  // Set to false by hand so that the true below can only have been written by the check.
  GlobalData::internetAvailable = false;
  EXPECT_TRUE(test::await(checkConnectionAgain()));
  EXPECT_TRUE(GlobalData::internetAvailable);
  // Still the three earlier entries: neither the network's return nor the new check reached the
  // removed listener.
  EXPECT_EQ(answers.size(), 3u);
}

TEST_F(ConnectivityTest, ANewListenerOvertakesTheOldInitialCheck) {
  resolver.hold("first.test");
  resolver.hold("second.test");
  listen();  // its initial probe hangs
  settle();
  resolver.answer("first.test", {"1.2.3.4"});
  std::vector<bool> second;
  listenToNetworkChanges([&](bool online) { second.push_back(online); });
  settle();
  clock->advance(9000ms);
  settle();
  // The first listener gets nothing at all, not even a late false, because it was replaced before
  // its initial probe ended.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(second, (std::vector<bool>{true}));
}

}  // namespace
