#include "screens/pos_payment_transaction/Bloc/payment_transaction_bloc.h"

#include <string>

#include "Database/global_data.h"
#include "platform/state/overloaded.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

namespace till {

Task<> PaymentTransactionBloc::onEventMapping(PaymentTransactionEvents event) {
  namespace events = payment_transaction;
  co_await std::visit(overloaded{
                          [](events::ApplyTenderEvent& tender) {
                            applyTenderedAmount(tender.methods, tender.text);
                            return ready();
                          },
                          [](events::ConfirmTenderEvent& confirmed) {
                            GlobalData::data().pendingOrderNote = std::move(confirmed.note);
                            return ready();
                          },
                          [this](events::FetchDefaultCustomerEvent&) { return fetchDefaultCustomer(); },
                          [this](events::FetchCartDetailsEvents&) { return fetchCart(); },
                      },
                      event);
}

Task<> PaymentTransactionBloc::fetchDefaultCustomer() {
  try {
    std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
    emit(FetchCustomerState{std::move(customer)});
  } catch (const std::exception&) {
    emit(TransactionErrorState{"Cannot fetch default customer."});
  }
}

Task<> PaymentTransactionBloc::fetchCart() {
  try {
    std::vector<CartModel> lines = co_await repository_->getCartLines();
    emit(FetchCartDetailsState{std::move(lines)});
  } catch (const std::exception& e) {
    emit(TransactionErrorState{e.what()});
  }
}

}  // namespace till
