// The tendering screen's controller over a real box: an empty cart and a missing customer are
// states of their own, not errors; a damaged customer is.

#include "screens/pos_payment_transaction/Bloc/payment_transaction_bloc.h"

#include <gtest/gtest.h>

#include "Database/global_data.h"
#include "Database/quarn_key_constant.h"
#include "platform/async/loop.h"
#include "screens/bloc_store_fixture.h"
#include "support/sale_inputs.h"
#include "support/state_recorder.h"

using namespace till;
using TransactionRecorder = till::test::StateRecorder<PaymentTransactionBloc>;

namespace {

// Drives the payment bloc over the fixture's storage and checks the states it emits and the
// payment data it leaves behind. The tests put JSON text under the cart, custom product and
// customer keys, post an event through send, and read the newest state of the expected type from
// the recorder. Payment figures live in GlobalData, outside any bloc, so the tender test clears
// them at its start and end.
class TransactionTest : public till::test::BlocFixture {
 protected:
  template <class Event>
  void send(PaymentTransactionBloc& bloc, TransactionRecorder& recorder, Event event) {
    // States left from an earlier event would end the wait below at once.
    recorder.states.clear();
    bloc.add(event);
    // A failed ASSERT leaves only send, not the calling test, so the callers check the recorded
    // state for null before reading it.
    ASSERT_TRUE(till::test::runUntil([&] { return !recorder.states.empty(); }));
    // The wait ends at the first state; whatever is still queued runs here before the caller
    // looks.
    runPendingWork();
  }
};

TEST_F(TransactionTest, EmptyCartAndNoCustomerAreNoErrors) {
  PaymentTransactionBloc bloc(std::make_shared<TransactionScreenRepositoryImpl>());
  TransactionRecorder recorder(bloc);

  send(bloc, recorder, payment_transaction::FetchCartDetailsEvents{});
  ASSERT_NE(recorder.last<FetchCartDetailsState>(), nullptr);
  EXPECT_TRUE(recorder.last<FetchCartDetailsState>()->lines.empty());
  send(bloc, recorder, payment_transaction::FetchDefaultCustomerEvent{});
  ASSERT_NE(recorder.last<FetchCustomerState>(), nullptr);
  EXPECT_EQ(recorder.last<FetchCustomerState>()->customer, std::nullopt);

  // One cart line and one custom product make two lines, the custom one second.
  store(std::string(QuarnConstants::cartBoxKey), R"([{"product_id":101,"name":"Beans","quantity":1}])");
  store(std::string(QuarnConstants::customProductsKey),
        R"([{"product_id":9,"name":"Wrap","type":"custom"}])");
  // Valid JSON, but a list holding a number instead of a customer, so the fetch ends in the error
  // state.
  store(std::string(QuarnConstants::defaultCustomerKey), "[1]");
  send(bloc, recorder, payment_transaction::FetchCartDetailsEvents{});
  ASSERT_NE(recorder.last<FetchCartDetailsState>(), nullptr);
  ASSERT_EQ(recorder.last<FetchCartDetailsState>()->lines.size(), 2u);
  EXPECT_EQ(recorder.last<FetchCartDetailsState>()->lines[1].type, "custom");
  send(bloc, recorder, payment_transaction::FetchDefaultCustomerEvent{});
  ASSERT_NE(recorder.last<TransactionErrorState>(), nullptr);
  EXPECT_EQ(recorder.last<TransactionErrorState>()->message, "Cannot fetch default customer.");
}

// A settled tender is written after the wait, and the figures the screen shows come with the
// state; a controller that went during the wait (its screen closed) writes nothing.
TEST_F(TransactionTest, ATenderIsAppliedAfterTheWaitAndNeverByAControllerThatWent) {
  GlobalData::data().clearPaymentData();
  store(std::string(QuarnConstants::cartBoxKey),
        R"([{"product_id":101,"name":"Beans","price":"12.50","quantity":1}])");
  GlobalData::data().setPaymentDetails("Total", "12.5");
  const std::vector<PaymentData> cash{test::paymentMethod("cash", "cash", "Cash")};
  {
    PaymentTransactionBloc bloc(std::make_shared<TransactionScreenRepositoryImpl>());
    TransactionRecorder recorder(bloc);
    send(bloc, recorder, payment_transaction::FetchCartDetailsEvents{});
    ASSERT_NE(recorder.last<FetchCartDetailsState>(), nullptr);
    EXPECT_EQ(recorder.last<FetchCartDetailsState>()->figures.remaining, 12.5);
    send(bloc, recorder, payment_transaction::ApplyTenderEvent{cash, "20.00"});
    const TenderAppliedState* applied = recorder.last<TenderAppliedState>();
    ASSERT_NE(applied, nullptr);
    EXPECT_TRUE(applied->waited);
    EXPECT_EQ(applied->figures.cash, 20);
    // 20.00 tendered against a total of 12.5 leaves 7.5.
    EXPECT_EQ(applied->figures.change, 7.5);
    EXPECT_EQ(applied->figures.grandTotal, 12.5);
    EXPECT_EQ(*GlobalData::data().paymentDetails().find("Pay By Cash"), "20.00");
  }
  {
    PaymentTransactionBloc bloc(std::make_shared<TransactionScreenRepositoryImpl>());
    // The bloc is destroyed right after taking the event, before the wait has passed.
    bloc.add(payment_transaction::ApplyTenderEvent{cash, "5"});
  }
  // The condition never holds, so the loop runs for twice the wait, long enough for a late "5" to
  // replace the "20.00".
  till::test::runUntil([] { return false; }, kTenderApplyWait * 2);
  EXPECT_EQ(*GlobalData::data().paymentDetails().find("Pay By Cash"), "20.00");
  GlobalData::data().clearPaymentData();
}

}  // namespace
