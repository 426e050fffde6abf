// The order details controller over a fake repository: what a status change and an e-mail
// emit for each answer, and the changes it drops.

#include "screens/pos_order_detail_screen/Bloc/pos_order_details_bloc.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/loop.h"
#include "support/state_recorder.h"
#include "support/test_env.h"

using namespace till;

namespace {

enum class Answer { yes, no, throws };

// The controller owns the repository it gets from the factory, so the fake counts into an integer
// of the test, which must outlive the controller. Only the e-mail and status calls are counted and
// follow the chosen answer; the other overrides return fixed values.
class FakeDetailsRepo : public PosOrderListRepo {
 public:
  FakeDetailsRepo(Answer answer, int& calls) : answer_(answer), calls_(calls) {}
  Task<OrderList> getOrderCacheData() override { co_return OrderList{}; }
  Task<std::optional<std::vector<OrdersData>>> getLiveOrderData(std::int64_t) override {
    co_return std::nullopt;
  }
  Task<std::vector<OfflineOrderModel>> getOfflineOrderData() override {
    co_return std::vector<OfflineOrderModel>{};
  }
  Subscription onOfflineOrdersChanged(std::function<void()>) override { return {}; }
  Task<bool> syncOfflineOrders() override { co_return true; }
  Task<bool> sendOrderEmail(OrdersData) override { co_return reply(); }
  Task<bool> changeOrderStatus(std::int64_t, std::string) override { co_return reply(); }

 private:
  // Counts before it throws, so a failed request still counts as one call. It runs inside the
  // coroutines above, which means the exception reaches the controller through the awaited task,
  // as a failed request would.
  bool reply() {
    ++calls_;
    if (answer_ == Answer::throws) throw std::runtime_error("boom");
    return answer_ == Answer::yes;
  }
  Answer answer_;
  int& calls_;
};

// Flattens a state to text so that a whole sequence compares as strings. The kind comes first in
// Loading but last in Error, and the expected rows must follow that order.
std::string detailsShape(const PosOrderDetailsStates& state) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, PosOrderDetailsInitialState>) return "Initial";
        if constexpr (std::is_same_v<S, PosOrderDetailLoading>)
          return std::string("Loading(") + (s.statusChange ? "status" : "email") + ", " + s.message + ")";
        if constexpr (std::is_same_v<S, PosOrderDetailError>)
          return std::string("Error(") + s.message + ", " + (s.statusChange ? "status" : "email") + ")";
        if constexpr (std::is_same_v<S, PosOrderStatusState>) return "Status(" + s.newKey + ")";
        if constexpr (std::is_same_v<S, PosOrderEmailSendSuccess>) return "EmailSent";
      },
      state);
}

TEST(PosOrderDetailsBloc, EmitsTheLoadingStateAndTheAnswerOrNothingForADroppedChange) {
  struct Row {
    const char* what;
    PosOrderDetailsEvents event;
    Answer answer;
    std::vector<std::string> shapes;
    int calls;
  };
  // The second field is the wanted key and the third the remembered one. Accepting this change
  // gives "Status(wc-completed)". A change whose two keys are equal, or whose remembered key is
  // empty, is dropped: no state and no repository call.
  const PosOrderDetailsEvents change = PosOrderStatusChanged{5, "wc-completed", "wc-pending"};
  const PosOrderDetailsEvents email = PosOrderEmailEvent{OrdersData{}};
  const Row rows[] = {
      {"same key", PosOrderStatusChanged{5, "wc-pending", "wc-pending"}, Answer::yes, {}, 0},
      {"no remembered key", PosOrderStatusChanged{5, "wc-completed", ""}, Answer::yes, {}, 0},
      {"status accepted",
       change,
       Answer::yes,
       {"Loading(status, order status updating...)", "Status(wc-completed)"},
       1},
      {"status refused",
       change,
       Answer::no,
       {"Loading(status, order status updating...)", "Error(order status update request failed!, status)"},
       1},
      {"status throws",
       change,
       Answer::throws,
       {"Loading(status, order status updating...)", "Error(Error: boom, status)"},
       1},
      {"e-mail accepted", email, Answer::yes, {"Loading(email, Sending order email...)", "EmailSent"}, 1},
      {"e-mail refused",
       email,
       Answer::no,
       {"Loading(email, Sending order email...)", "Error(Email request failed!, email)"},
       1},
      {"e-mail throws",
       email,
       Answer::throws,
       {"Loading(email, Sending order email...)", "Error(Error: boom, email)"},
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int calls = 0;
    Answer answer = row.answer;
    PosOrderDetailsBloc bloc([&calls, answer] { return std::make_unique<FakeDetailsRepo>(answer, calls); });
    // Attached before the event is added, so that the Loading state is not missed.
    test::StateRecorder<PosOrderDetailsBloc> recorder(bloc);
    bloc.add(row.event);
    // For a dropped change this holds at once, since zero states are expected. The extra rounds of
    // the loop below are what would reveal a state that should not come.
    EXPECT_TRUE(test::runUntil([&] { return recorder.states.size() >= row.shapes.size(); }));
    for (int i = 0; i < 5; ++i) runPendingWork();
    std::vector<std::string> shapes;
    for (const auto& s : recorder.states) shapes.push_back(detailsShape(s));
    // An exact comparison: a surplus, missing or reordered state fails the row. For a thrown
    // "boom" the message is the exception text behind "Error: ".
    EXPECT_EQ(shapes, row.shapes);
    EXPECT_EQ(calls, row.calls);
  }
}

// The recorder is in place before the close and the event comes after it. Neither a state nor a
// repository call may follow, so the closed controller must not even start the request.
TEST(PosOrderDetailsBloc, AClosedControllerEmitsNothingMore) {
  int calls = 0;
  auto bloc = std::make_shared<PosOrderDetailsBloc>(
      [&calls] { return std::make_unique<FakeDetailsRepo>(Answer::yes, calls); });
  test::StateRecorder<PosOrderDetailsBloc> recorder(*bloc);
  bloc->close();
  bloc->add(PosOrderEmailEvent{OrdersData{}});
  // Nothing is expected, so there is no condition to wait for; a few rounds give a wrongly
  // accepted event time to show.
  for (int i = 0; i < 5; ++i) runPendingWork();
  EXPECT_TRUE(recorder.states.empty());
  EXPECT_EQ(calls, 0);
}

}  // namespace
