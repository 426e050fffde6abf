/*
 * Checks how NotifyCenter passes posts from one part of the program to another by topic name. A
 * post only queues the delivery; the callbacks run when the loop does, which the tests bring about
 * with runPendingWork. A subscriber stays on the hub as long as its Subscription object lives, so
 * the tests keep these in local variables even where they are not used again.
 */
#include "Database/notification_center.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/loop.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;

namespace {

// The hub is process-wide: each test uses its own topic names.
class NotifyCenterTest : public ::testing::Test {
 protected:
  // Runs what a test left queued, so that no delivery on the shared loop carries over into the
  // next test.
  void TearDown() override { runPendingWork(); }
  NotifyCenter& hub = NotifyCenter::instance();
  std::vector<std::string> log;
  test::ConsoleCapture console;
};

TEST_F(NotifyCenterTest, DeliveryComesAfterThePostingStepInSubscriptionOrder) {
  auto a = hub.subscribe("t1 notifyCartCleared", [&](const std::any&) { log.push_back("a"); });
  auto b = hub.subscribe("t1 notifyCartCleared", [&](const std::any&) { log.push_back("b"); });
  auto other = hub.subscribe("t1 notifyHoldCartUpdate", [&](const std::any&) { log.push_back("hold"); });
  hub.post("t1 notifyCartCleared");
  hub.post("t1 notifyHoldCartUpdate");
  log.push_back("after post");
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"after post", "a", "b", "hold"}));
}

TEST_F(NotifyCenterTest, APayloadReachesEverySubscriberAndAbsentMeansNoValue) {
  std::vector<std::string> got;
  // The pointer form of any_cast gives null for another type instead of throwing. Checking
  // has_value first keeps a posted false apart from a post without a payload.
  auto describe = [&](const std::any& p) {
    if (!p.has_value()) return got.push_back("none");
    if (const bool* b = std::any_cast<bool>(&p)) return got.push_back(*b ? "true" : "false");
    got.push_back("other");
  };
  auto s1 = hub.subscribe("t2 Resync Orders", describe);
  auto s2 = hub.subscribe("t2 Resync Orders", describe);
  hub.post("t2 Resync Orders", false);
  hub.post("t2 Resync Orders");
  hub.post("t2 Resync Orders", std::string("yes"));
  runPendingWork();
  // Results are grouped by post, not by subscriber: both receive the first payload before either
  // gets the second.
  EXPECT_EQ(got, (std::vector<std::string>{"false", "false", "none", "none", "other", "other"}));
}

TEST_F(NotifyCenterTest, TopicNamesAreComparedExactly) {
  auto s = hub.subscribe("t3 notifyOrdersUpdate", [&](const std::any&) { log.push_back("hit"); });
  hub.post("t3 notifyordersupdate");
  hub.post("t3 notifyOrdersUpdate ");
  runPendingWork();
  EXPECT_TRUE(log.empty());
}

// The first run delivers the post to nobody; the second shows that the hub did not keep it for the
// later subscriber.
TEST_F(NotifyCenterTest, APostBeforeAnySubscriberIsLost) {
  hub.post("t4 notifyOrdersUpdate");
  runPendingWork();
  auto s = hub.subscribe("t4 notifyOrdersUpdate", [&](const std::any&) { log.push_back("late"); });
  runPendingWork();
  EXPECT_TRUE(log.empty());
}

TEST_F(NotifyCenterTest, ADeadSubscriberIsSkippedEvenWhenThePostCameFirst) {
  struct Screen {
    std::vector<std::string>* log;
    Subscription sub;
  };
  auto closing = std::make_unique<Screen>(Screen{&log, {}});
  // Subscribed only once the screen has its final address, which the callback captures. The screen
  // owns its subscription, so destroying the screen also ends the subscription.
  closing->sub = hub.subscribe("t5 notifyCustomerUpdate", [s = closing.get()](const std::any&) {
    s->log->push_back("closed screen");  // would touch freed memory if it ran
  });
  auto open =
      hub.subscribe("t5 notifyCustomerUpdate", [&](const std::any&) { log.push_back("open screen"); });
  hub.post("t5 notifyCustomerUpdate");
  closing.reset();  // the screen goes between the post and the delivery
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"open screen"}));
  EXPECT_EQ(hub.subscriberCount("t5 notifyCustomerUpdate"), 1u);
}

// The throwing callback is subscribed first, so "good" in the log proves that delivery went on
// after the exception.
TEST_F(NotifyCenterTest, ACallbackThatThrowsIsReportedAndTheOthersStillRun) {
  auto bad = hub.subscribe("t7 topic", [](const std::any&) { throw std::runtime_error("boom"); });
  auto good = hub.subscribe("t7 topic", [&](const std::any&) { log.push_back("good"); });
  hub.post("t7 topic");
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"good"}));
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_NE(console.lines()[0].find("boom"), std::string::npos);
}

// "a done" comes before "b" because the inner post is queued, not run on the spot. A single
// runPendingWork also carries out work that was queued while it ran.
TEST_F(NotifyCenterTest, APostMadeInsideACallbackIsDeliveredLater) {
  Subscription second;
  auto first = hub.subscribe("t8 a", [&](const std::any&) {
    log.push_back("a");
    hub.post("t8 b");
    log.push_back("a done");
  });
  second = hub.subscribe("t8 b", [&](const std::any&) { log.push_back("b"); });
  hub.post("t8 a");
  runPendingWork();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a done", "b"}));
}

}  // namespace
