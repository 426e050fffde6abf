#pragma once
// PaymentTransactionBloc: the tendering screen's controller, one per opening. It loads the
// default customer and the cart lines the screen shows, and writes the tendered amounts and
// the remark into the sale (at once, within add). Events are handled as they arrive.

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

  std::shared_ptr<TransactionScreenRepository> repository_;
};

}  // namespace till
