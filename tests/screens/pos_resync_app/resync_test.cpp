// The resync dialog of the More screen: its question, the dots while a run goes on, Escape and
// "Cancel", a reopening during a run, the answers of a run, and the dots' numbers.

#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "Database/app_storage.h"
#include "Database/offline_order_queue.h"
#include "helper/ZelmarTheme.h"
#include "helper/network_listener.h"
#include "platform/async/loop.h"
#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"
#include "screens/pos_resync_app/views/resync_dots.h"
#include "screens/pos_resync_app/views/resync_pos_data.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;

namespace {

// Opens the dialog from the dashboard the way a user does. Tests that need to stop in the middle
// of a run call silentControllers() first and then answer() step by step; the others run the
// application's own controllers against the fake store.
class ResyncDialogTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip in the base only returns from the base's prepare(). Without a display there is no
    // store, and signing in below would use it.
    if (IsSkipped()) return;
    signInDirectly();
    appStoragePref().setCurrentTheme(ThemeMode::light);
    useFakeNetwork();
  }
  // Controllers that take the requests and answer only when the test says.
  void silentControllers() {
    // Has to come before openMore(): start() hands repositories to the application's controllers
    // when it builds the scene.
    repositories.resync = [this](ProviderScope&) {
      return std::make_unique<PosAppResyncRepoMain>([this](ResyncStep step) {
        return ResyncAsk([this, step] {
          Completer<bool> request;
          waiting[step].push_back(request);
          return request.task();
        });
      });
    };
  }
  void openMore() {
    start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 3}, {"showCounterAlert", false}});
    // The console line shows that the dashboard listens to the network before a test begins to
    // click.
    ASSERT_TRUE(waitFor([&] { return consoleHas("dashboard listen network changes : true"); }));
  }
  void openDialog(const std::string& label) {
    // The Reset entry is clicked only while its entries are not revealed, so opening a second
    // dialog in the same test goes straight to the wanted entry.
    if (!byName("resetEntries") ||
        !dynamic_cast<Gtk::Revealer*>(byName("resetEntries"))->get_reveal_child()) {
      click(*byName("moreEntry Reset"));
      settle();
    }
    click(*byName("moreEntry " + label));
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    settle();
  }
  // Looked up anew on each call, since closing removes the dialog and reopening makes another one.
  // Null means no dialog is open, and text() must not be called then.
  ResyncPosData* dialog() { return dynamic_cast<ResyncPosData*>(byName("resyncPosData")); }
  std::string text() { return textOf(*byName("resyncText")); }
  PosAppResyncBloc& bloc() { return appScope->read<PosAppResyncBloc>(); }
  std::map<ResyncStep, std::vector<Completer<bool>>> waiting;
  // The step's controller answers every request it holds.
  void answer(ResyncStep step, bool ok) {
    // Requests are taken out of the list before they are answered; settle() then lets the result
    // reach the dialog and the notices.
    for (Completer<bool>& request : std::exchange(waiting[step], {})) request.complete(ok);
    settle();
  }
};

TEST_F(ResyncDialogTest, AsksThenShowsTheDotsAndEscapeTakesCancelsPath) {
  silentControllers();
  openMore();
  openDialog("Resync Customer");
  EXPECT_EQ(textOf(*byName("resyncTitle")), "Resync Customer");
  EXPECT_EQ(text(), "Are your sure you want to Resync Customer data.");
  EXPECT_FALSE(isShown(*byName("resyncDots")));
  shoot("resync-question-light");
  // A click beside it does not close it.
  clickAt(*byName("modalBarrier"), 5, 5);
  settle();
  ASSERT_NE(dialog(), nullptr);

  click(*byName("resyncReset"));
  ASSERT_TRUE(waitFor([&] { return dialog()->running(); }));
  settle();
  EXPECT_EQ(text(), "Please wait while we Resync Customer data.");
  EXPECT_TRUE(isShown(*byName("resyncDots")));
  EXPECT_EQ(bloc().openRuns(), 1u);
  // The dots move on the frame clock.
  double phase = dialog()->dotsPhase();
  ASSERT_TRUE(waitFor([&] { return dialog()->dotsPhase() != phase; }, std::chrono::seconds(3)));
  shoot("resync-running-light");

  pressKey("Escape");
  ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
  EXPECT_FALSE(navigator->topIsModal());
  EXPECT_TRUE(std::holds_alternative<PosAppResyncInitialState>(bloc().state()));
  // The run goes on without the dialog and its end reaches no one.
  EXPECT_EQ(bloc().openRuns(), 1u);
  // Completes the run after the dialog has gone: the open run is closed, and no notice appears
  // because nobody listens any more.
  answer(ResyncStep::customers, true);
  EXPECT_EQ(bloc().openRuns(), 0u);
  EXPECT_TRUE(notices().empty());
}

TEST_F(ResyncDialogTest, AReopenedDialogAsksAndAnswersTheRunStillGoingOn) {
  silentControllers();
  openMore();
  openDialog("Resync Customer");
  click(*byName("resyncReset"));
  ASSERT_TRUE(waitFor([&] { return dialog()->running(); }));
  click(*byName("resyncCancel"));
  ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
  // Cancelling resets the bloc's state but leaves the run open. That is why the reopened dialog
  // starts with the question and running() is false, although the customers have not answered yet.
  EXPECT_TRUE(std::holds_alternative<PosAppResyncInitialState>(bloc().state()));

  openDialog("Resync Customer");
  EXPECT_EQ(text(), "Are your sure you want to Resync Customer data.");
  EXPECT_FALSE(dialog()->running());
  // The earlier run's success closes this dialog with its own label.
  answer(ResyncStep::customers, true);
  ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Resync Customer data completed"});
}

TEST_F(ResyncDialogTest, AFailedReloadIsANoticeAndTheQuestionAgain) {
  silentControllers();
  openMore();
  openDialog("Resync All Pos");
  click(*byName("resyncReset"));
  ASSERT_TRUE(waitFor([&] { return dialog()->running(); }));
  // One failure is enough for the notice and the return to the question, while the run itself
  // stays open until the other two controllers have answered.
  answer(ResyncStep::orderList, false);
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Failed to Resync Orders data."});
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(text(), "Are your sure you want to Resync All Pos data.");
  answer(ResyncStep::customers, true);
  answer(ResyncStep::catalogue, true);
  EXPECT_NE(dialog(), nullptr);  // no success after a failure
  EXPECT_EQ(bloc().openRuns(), 0u);
}

TEST_F(ResyncDialogTest, ResyncCustomerWithTheRealControllerCompletes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // Does nothing but mark the start in the first pass. In the second it builds everything anew,
    // with a new store, so the request counts below start from zero for each theme.
    newRow();
    setDark(dark);
    openMore();
    openDialog("Resync Customer");
    if (dark) shoot("resync-question-dark");
    click(*byName("resyncReset"));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && !notices().empty(); }));
    EXPECT_EQ(notices(), std::vector<std::string>{"Resync Customer data completed"});
    EXPECT_EQ(requestsTo("get-customers").size(), 1u);
    // "Resync All Pos" asks the customers, the orders and the catalogue, and all three answer.
    clock->advance(Millis(1200));
    openDialog("Resync All Pos");
    click(*byName("resyncReset"));
    ASSERT_TRUE(waitFor([&] {
      // Searched and not compared as a whole, so another notice that is still showing does not
      // matter.
      auto n = notices();
      return dialog() == nullptr && std::find(n.begin(), n.end(), "Resync All Pos data completed") != n.end();
    }));
    EXPECT_EQ(requestsTo("get-products").size(), 1u);
    settle();
  }
}

TEST_F(ResyncDialogTest, ResyncOrdersSendsTheWaitingOrdersBeforeThePage) {
  CreateOrderInputModel sale;
  sale.cart = R"([{"product_id":1,"name":"Beans","price":"12.50","quantity":1}])";
  sale.tendered = "12.5";
  sale.discount = "{}";
  // The sale is in the queue before the dashboard opens, so the run finds it waiting.
  await(OfflineOrderQueue::shared().append(sale, std::nullopt));
  openMore();
  openDialog("Resync Orders");
  click(*byName("resyncReset"));
  ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Resync Orders data completed"});
  std::vector<std::string> paths;
  // Only the two paths in question are kept, so other requests of the dashboard cannot disturb the
  // comparison of their order.
  for (const auto& request : store->received()) {
    if (request.path == "create-order" || request.path == "get-orders") paths.push_back(request.path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"create-order", "get-orders"}));
  // An order that was sent must also leave the queue, or a later run would send it again.
  EXPECT_TRUE(await(OfflineOrderQueue::shared().orders()).empty());
}

TEST(ResyncDots, FollowTheirCurveAndColours) {
  // The phase rises from 0 to 1 in 1000 ms and falls back in the next 1000, so 500 ms and 1500 ms
  // both give 0.5.
  EXPECT_DOUBLE_EQ(resyncDotsPhase(0), 0);
  EXPECT_DOUBLE_EQ(resyncDotsPhase(500), 0.5);
  EXPECT_DOUBLE_EQ(resyncDotsPhase(1000), 1);
  EXPECT_DOUBLE_EQ(resyncDotsPhase(1500), 0.5);
  EXPECT_DOUBLE_EQ(resyncDotsPhase(2000), 0);
  EXPECT_DOUBLE_EQ(easeInOut(0), 0);
  EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(easeInOut(1), 1);
  EXPECT_LT(easeInOut(0.1), 0.1);  // slow start
  EXPECT_GT(easeInOut(0.9), 0.9);  // slow end

  Color primary{0xFFFF7043};
  struct Row {
    double phase;
    std::array<double, 5> offsets;
  };
  // Offsets run from -15 to 30, a span of 45. Dot i starts at phase 0.2 * i and takes 0.8, cut off
  // at 1.0. At 0.7, dot 0 is at 0.7 / 0.8 of its way, dot 1 at 0.5 / 0.8, and dot 3, which has
  // only 0.6..1.0, at 0.1 / 0.4. Dot 2 is at 0.3 / 0.6 = 0.5, which gives -15 + 45 * 0.5 = 7.5.
  const Row rows[] = {
      {0.0, {-15, -15, -15, -15, -15}},
      {1.0, {30, 30, 30, 30, 30}},
      // Dot 2 runs over 0.4..1.0: half way at 0.7; dot 4 (0.8..1.0) has not started at 0.8.
      {0.7,
       {30 - 45 * (1 - easeInOut(0.7 / 0.8)), 30 - 45 * (1 - easeInOut(0.5 / 0.8)), 7.5,
        -15 + 45 * easeInOut(0.1 / 0.4), -15}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.phase);
    auto dots = resyncDots(row.phase, primary);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(dots[i].offset, row.offsets[i], 1e-6) << i;
  }
  auto dots = resyncDots(0, primary);
  EXPECT_EQ(dots[2].color, primary);  // k = 2: unchanged
  // The shift falls from the first dot to the last: 0.2 lighter at index 0, none at 2 and 0.2
  // darker at 4.
  EXPECT_EQ(dots[4].color, shiftLightness(primary, -0.2));
  EXPECT_EQ(dots[0].color, shiftLightness(primary, 0.2));
  // Grey lightness 0.5 moved by 0.1, and clamped at white.
  EXPECT_EQ(shiftLightness(Color{0xFF808080}, 0.1), Color{0xFF9A9A9A});
  EXPECT_EQ(shiftLightness(Color{0xFFFFFFFF}, 0.2), Color{0xFFFFFFFF});
  // Black cannot get darker, and the alpha of 0x80 is left as it is.
  EXPECT_EQ(shiftLightness(Color{0x80000000}, -0.1), Color{0x80000000});
}

}  // namespace
