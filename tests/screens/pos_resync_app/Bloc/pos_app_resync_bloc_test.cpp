// The resynchronisation over fake controllers that answer when the test says: offline,
// answers in every order, failures, overlapping runs, a controller that cannot be found, the
// time limit, the cart of an automatic run, and one run through the real customer controller.

#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "AppConstants/app_texts.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "platform/async/loop.h"
#include "platform/connectivity/connectivity.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"
#include "screens/support/loopback_store.h"
#include "support/fake_resolver.h"
#include "support/state_recorder.h"
#include "support/test_env.h"

using namespace till;
using till::test::StateRecorder;
using Json = nlohmann::ordered_json;

namespace {

// Held as std::string so that labels compare by content and can be joined with + for the trace
// texts.
const std::string kAll(kResyncAllPos);
const std::string kCustomer(kResyncCustomer);
const std::string kOrders(kResyncOrders);
const std::string kProducts(kResyncProducts);

// The repository with its product code over a locator of fake controllers; emptyCart is
// recorded and runs the real step.
class RecordingRepo : public PosAppResyncRepoMain {
 public:
  explicit RecordingRepo(ResyncLocator locator) : PosAppResyncRepoMain(std::move(locator)) {}
  // The flag is recorded before the real step runs, so emptied has an entry even when the step
  // then keeps the cart.
  Task<bool> emptyCart(bool keepCartWithLines) override {
    emptied.push_back(keepCartWithLines);
    return PosAppResyncRepoMain::emptyCart(keepCartWithLines);
  }
  std::vector<bool> emptied;
};

struct ResyncFixture {
  // The fake clock is set before the bloc is built, so the time limit runs on it. Looking up a
  // step's controller and asking it are two moments: the lookup throws for a step in missing,
  // while the ask it returns records the step and leaves an open request that answer() completes
  // later.
  ResyncFixture() {
    setClock(clock);
    auto repo = std::make_unique<RecordingRepo>([this](ResyncStep step) -> ResyncAsk {
      if (missing.count(step)) throw ProviderNotFound("No provider for the step's controller");
      return [this, step] {
        asked.push_back(step);
        Completer<bool> answer;
        // The copy kept in waiting completes the same task that is handed back below, which is how
        // answer() reaches a run from outside.
        waiting[step].push_back(answer);
        return answer.task();
      };
    });
    // Taken before the move: the bloc gets the ownership, and this pointer stays usable only as
    // long as the bloc keeps the repository.
    this->repo = repo.get();
    bloc = std::make_unique<PosAppResyncBloc>(std::move(repo));
    recorder = std::make_unique<StateRecorder<PosAppResyncBloc>>(*bloc);
  }
  void start(const std::string& label, bool automatic = false) {
    bloc->add(PosAppResyncStartEvent{label, automatic});
    // A run of kAll is waited for until its cart step has been recorded. For the other labels the
    // condition holds at once, and only the pending work is run. A second kAll run in the same
    // fixture does not wait either, because emptied already has an entry.
    test::runUntil([&] { return !repo->emptied.empty() || label != kAll; });
    runPendingWork();
  }
  // The controller of the label's step answers every request it holds.
  void answer(const std::string& label, bool ok) {
    // Whatever is neither kCustomer nor kOrders falls to the catalogue, so kAll must not be passed
    // here.
    const ResyncStep step = label == kCustomer ? ResyncStep::customers
                            : label == kOrders ? ResyncStep::orderList
                                               : ResyncStep::catalogue;
    // The list is taken out before the first request completes, so a request that arrives while
    // these are being answered is kept for the next call. A step that holds no request only gets
    // the pending work run.
    for (Completer<bool>& request : std::exchange(waiting[step], {})) request.complete(ok);
    runPendingWork();
  }
  // Messages come in the order the bloc emitted them, over every run of the fixture.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& s : recorder->states) {
      if (auto* e = std::get_if<PosAppResyncErrorState>(&s)) out.push_back(e->message);
    }
    return out;
  }
  // Counts over the whole life of the fixture, so the successes of overlapping or successive runs
  // add up.
  int successes() const {
    return static_cast<int>(
        std::count_if(recorder->states.begin(), recorder->states.end(),
                      [](const auto& s) { return std::holds_alternative<PosAppResyncSuccessState>(s); }));
  }

  // Members are destroyed from the last to the first: the recorder goes before the bloc it listens
  // to, and the store stays until both are gone.
  test::LoopbackStore loopback;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Read at each lookup, so a test can fill it after the fixture has been built.
  std::set<ResyncStep> missing;
  std::vector<ResyncStep> asked;
  // A list per step, because two overlapping runs may each hold a request to the same controller.
  std::map<ResyncStep, std::vector<Completer<bool>>> waiting;
  RecordingRepo* repo = nullptr;
  std::unique_ptr<PosAppResyncBloc> bloc;
  std::unique_ptr<StateRecorder<PosAppResyncBloc>> recorder;
};

// Both keys get a value, so that a null found later means the cart was emptied and not that
// nothing had been stored.
void putCart(test::LoopbackStore& store, const char* lines) {
  store.store("/cart_box_name", QuarnValue(lines));
  store.store("custom_products_key", QuarnValue("[]"));
}

TEST(PosAppResyncBloc, OfflineEndsAtOnceWithTheStoreSettingsText) {
  struct Row {
    std::string label;
    bool centralized;
    const char* text;
  };
  // The text follows the centralised setting and not the label: kCustomer and kAll appear with
  // both values and change text in the same way.
  const Row rows[] = {
      {kCustomer, false, "Internet Connection Required for this process."},
      {kCustomer, true, "You can not synchronize orders as you are offline right now"},
      {kAll, false, "Internet Connection Required for this process."},
      {kAll, true, "You can not synchronize orders as you are offline right now"},
      {kProducts, true, "You can not synchronize orders as you are offline right now"},
  };
  // Offline for the flag and for the probe that asks again: the store is down, no name resolves.
  test::FakeResolver resolver;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label + (row.centralized ? " centralized" : ""));
    ResyncFixture f;
    f.loopback.server.stop();
    setProbeHosts({"first.test", "second.test"});
    putCart(f.loopback, R"([{"id":1}])");
    // Gives the coupon data something to lose, so the last check of the row can tell a cleared
    // coupon from one that was never set.
    GlobalData::data().couponData() = Json{{"coupon", {{"code", "SAVE"}}}};
    appStoragePref().setCentralizedOffline(row.centralized);
    GlobalData::internetAvailable = false;
    f.start(row.label);
    // Two states are the whole run here: the resyncing state, then the error.
    test::runUntil([&] { return f.recorder->states.size() >= 2; });
    EXPECT_EQ(f.recorder->kinds(),
              (f.recorder->kindsOf<PosAppResyncResyncingState, PosAppResyncErrorState>()));
    EXPECT_EQ(f.errors(), std::vector<std::string>{row.text});
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(f.bloc->openRuns(), 0u);
    bool all = row.label == kAll;
    // Only "Resync All Pos" empties the cart, also offline.
    EXPECT_EQ(f.loopback.storedIsNull("/cart_box_name"), all);
    EXPECT_EQ(f.loopback.storedIsNull("custom_products_key"), all);
    EXPECT_EQ(GlobalData::data().couponData().empty(), all);
  }
}

// The flag said offline, but the store came back on a network that did not change: asking
// again finds it, and the resync runs.
TEST(PosAppResyncBloc, AStoreThatCameBackWhileTheFlagSaidOfflineIsFoundByAskingAgain) {
  test::FakeResolver resolver;
  ResyncFixture f;
  // The names still resolve to nothing, but unlike in the offline rows the store's server keeps
  // running, so it is the store that turns the flag back to true.
  setProbeHosts({"first.test", "second.test"});
  GlobalData::internetAvailable = false;
  f.start(kCustomer);
  ASSERT_TRUE(test::runUntil([&] { return !f.asked.empty(); }));
  EXPECT_EQ(f.asked, std::vector<ResyncStep>{ResyncStep::customers});
  EXPECT_TRUE(GlobalData::internetAvailable);
  EXPECT_TRUE(f.errors().empty());
  f.answer(kCustomer, true);
  EXPECT_EQ(f.successes(), 1);
}

TEST(PosAppResyncBloc, AllTrueInAnyOrderSucceedsOnceAfterTheLast) {
  std::vector<std::string> order = {kCustomer, kOrders, kProducts};
  // next_permutation stops after the last order in sorted sequence, so only a sorted start visits
  // all 3! = 6 orders.
  std::sort(order.begin(), order.end());
  do {
    SCOPED_TRACE(order[0] + ", " + order[1] + ", " + order[2]);
    ResyncFixture f;
    f.start(kAll);
    // The controllers are asked in step order, whatever order they answer in afterwards.
    EXPECT_EQ(f.asked,
              (std::vector<ResyncStep>{ResyncStep::customers, ResyncStep::orderList, ResyncStep::catalogue}));
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Checked before each of the three answers, so a success after the first or the second would
      // be seen.
      EXPECT_EQ(f.successes(), 0);
      f.answer(order[i], true);
    }
    EXPECT_EQ(f.successes(), 1);
    EXPECT_TRUE(f.errors().empty());
    EXPECT_EQ(f.recorder->kinds().back(), f.recorder->kindsOf<PosAppResyncSuccessState>()[0]);
    EXPECT_EQ(f.bloc->openRuns(), 0u);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(PosAppResyncBloc, EachFalseIsAnErrorAsItArrivesAndNoSuccessFollows) {
  ResyncFixture f;
  f.start(kAll);
  f.answer(kProducts, false);
  f.answer(kCustomer, false);
  f.answer(kProducts, true);  // a closed wait
  // The errors stand in the order of the answers, products before customers, and not in step
  // order.
  EXPECT_EQ(f.errors(),
            (std::vector<std::string>{"Failed to Resync Products data.", "Failed to Resync Customer data."}));
  EXPECT_EQ(f.bloc->openRuns(), 1u);  // Orders still open
  f.answer(kOrders, true);
  EXPECT_EQ(f.successes(), 0);
  EXPECT_EQ(f.bloc->openRuns(), 0u);
  std::size_t before = f.recorder->states.size();
  f.answer(kOrders, false);
  EXPECT_EQ(f.recorder->states.size(), before);
  EXPECT_EQ(f.bloc->openRuns(), 0u);
}

TEST(PosAppResyncBloc, OverlappingRunsEachHearTheirControllersAnswers) {
  ResyncFixture f;
  f.start(kAll);
  f.start(kCustomer);
  EXPECT_EQ(f.bloc->openRuns(), 2u);
  // Two requests are waiting for the customers, one from each run, and both are answered here.
  // That ends the customer run, while the other still waits for orders and products; its own
  // success makes the count 2.
  f.answer(kCustomer, true);
  EXPECT_EQ(f.successes(), 1);  // the customer run
  EXPECT_EQ(f.bloc->openRuns(), 1u);
  f.answer(kOrders, true);
  f.answer(kProducts, true);
  EXPECT_EQ(f.successes(), 2);
  EXPECT_EQ(f.bloc->openRuns(), 0u);
}

TEST(PosAppResyncBloc, AControllerThatCannotBeFoundFailsTheRunAndNoneIsAsked) {
  ResyncFixture f;
  f.missing = {ResyncStep::orderList};
  // The customers come before the missing order list in step order and are still not asked: every
  // controller is looked up before the first one gets its request.
  f.start(kAll);
  EXPECT_EQ(f.errors(), std::vector<std::string>{"Failed to resync data."});
  EXPECT_TRUE(f.asked.empty());
  EXPECT_EQ(f.bloc->openRuns(), 0u);
  // A label whose own controller is there still runs.
  f.start(kCustomer);
  EXPECT_EQ(f.asked, std::vector<ResyncStep>{ResyncStep::customers});
  f.answer(kCustomer, true);
  EXPECT_EQ(f.successes(), 1);
}

TEST(PosAppResyncBloc, ReloadsStillOpenAfterTheTimeLimitFailInStepOrder) {
  ResyncFixture f;
  f.start(kAll);
  f.answer(kOrders, true);
  // One millisecond short of the limit nothing has failed yet; the next millisecond reaches it
  // exactly. The orders have answered by then, so only customers and products fail.
  f.clock->advance(kResyncTimeLimit - Millis(1));
  runPendingWork();
  EXPECT_TRUE(f.errors().empty());
  f.clock->advance(Millis(1));
  runPendingWork();
  EXPECT_EQ(f.errors(),
            (std::vector<std::string>{"Failed to Resync Customer data.", "Failed to Resync Products data."}));
  EXPECT_EQ(f.bloc->openRuns(), 0u);
  // The customers' request is still held, so this is a real late answer. The run is already closed
  // and gains no success from it.
  f.answer(kCustomer, true);
  EXPECT_EQ(f.successes(), 0);
  EXPECT_EQ(f.bloc->openRuns(), 0u);
}

TEST(PosAppResyncBloc, TheAutomaticRunKeepsACartThatHasLines) {
  struct Row {
    const char* what;
    const char* lines;  // nullptr: nothing stored
    bool automatic;
    bool emptied;
  };
  // The cart survives in one case only: an automatic run that finds lines in it. An empty list and
  // a missing cart count as having no lines.
  const Row rows[] = {
      {"automatic, cart with lines", R"([{"id":7,"quantity":1}])", true, false},
      {"automatic, empty cart", "[]", true, true},
      {"automatic, no cart", nullptr, true, true},
      {"confirmed, cart with lines", R"([{"id":7,"quantity":1}])", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResyncFixture f;
    if (row.lines) putCart(f.loopback, row.lines);
    // The discount goes or stays together with the cart, so it is checked against the same column.
    GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "2"}};
    f.start(kAll, row.automatic);
    test::runUntil([&] { return f.bloc->openRuns() == 1u; });
    // The automatic flag of the event reaches the cart step unchanged as keepCartWithLines.
    EXPECT_EQ(f.repo->emptied, std::vector<bool>{row.automatic});
    EXPECT_EQ(f.loopback.storedIsNull("/cart_box_name"), row.emptied);
    EXPECT_EQ(GlobalData::data().currentDiscount().empty(), row.emptied);
    if (!row.emptied) {
      EXPECT_EQ(f.loopback.stored("/cart_box_name"), row.lines);
    }
    // The run goes on either way.
    EXPECT_EQ(f.asked.size(), 3u);
    // No controller answers in this test, so the time limit is what ends the run before the next
    // row.
    f.clock->advance(kResyncTimeLimit);
    runPendingWork();
  }
}

TEST(PosAppResyncBloc, ResyncCustomerRunsThroughTheRealCustomerController) {
  test::LoopbackStore loopback;
  ProviderScope scope;
  // The locator searches the same scope that owns the bloc, so it finds the controllers provided
  // there, including the one provided after this call.
  scope.provide<PosAppResyncBloc>([&scope] {
    return std::make_shared<PosAppResyncBloc>(
        std::make_unique<PosAppResyncRepoMain>(appScopeResyncLocator(scope)));
  });
  scope.provide<PosCustomerBloc>(
      [] { return std::make_shared<PosCustomerBloc>(std::make_unique<PosCustomerRepoMain>()); });
  auto& bloc = scope.read<PosAppResyncBloc>();
  StateRecorder<PosAppResyncBloc> recorder(bloc);
  bloc.add(PosAppResyncStartEvent{kCustomer, false});
  ASSERT_TRUE(test::runUntil([&] { return recorder.last<PosAppResyncSuccessState>() != nullptr; }));
  EXPECT_EQ(recorder.kinds(), (recorder.kindsOf<PosAppResyncResyncingState, PosAppResyncSuccessState>()));
  EXPECT_EQ(loopback.bodiesTo("get-customers").size(), 1u);
  EXPECT_TRUE(loopback.stored("/get_customer_box_name").has_value());
  // The scope has no order-list or catalogue controller: "Resync All Pos" cannot ask them.
  bloc.add(PosAppResyncStartEvent{kAll, false});
  ASSERT_TRUE(test::runUntil([&] { return recorder.last<PosAppResyncErrorState>() != nullptr; }));
  EXPECT_EQ(recorder.last<PosAppResyncErrorState>()->message, "Failed to resync data.");
  runPendingWork();
  // Still the one request of the first run: the customer controller is in the scope, but the
  // lookups that failed kept it from being asked again.
  EXPECT_EQ(loopback.bodiesTo("get-customers").size(), 1u);
}

}  // namespace
