#pragma once
// PaymentTransactionBloc: the tendering screen's controller, one per opening. It loads the
// default customer and the cart lines the screen shows, and writes the tendered amounts (after
// the settling wait, or at once) and the remark (at once, within add) into the sale; the
// sale's figures reach the screen in its states. Events are handled as they arrive.

#include <memory>

#include "platform/state/bloc.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_events.h"
#include "screens/pos_payment_transaction/Bloc/transaction_screen_repository.h"

namespace till {

class PaymentTransactionBloc : public Bloc<PaymentTransactionEvents, PaymentTransactionStates> {
 public:
  explicit PaymentTransactionBloc(std::shared_ptr<TransactionScreenRepository> repository)
      : Bloc(TransactionInitialState{}), repository_(std::move(repository)) {}

 protected:
  Task<> handle(PaymentTransactionEvents event) override { return onEventMapping(std::move(event)); }

 private:
  Task<> onEventMapping(PaymentTransactionEvents event);
  Task<> fetchDefaultCustomer();
  Task<> fetchCart();
  Task<> applyTender(payment_transaction::ApplyTenderEvent tender);

  std::shared_ptr<TransactionScreenRepository> repository_;
  std::vector<CartModel> lines_;  // the sale's lines, from the last cart read
};

}  // namespace till
