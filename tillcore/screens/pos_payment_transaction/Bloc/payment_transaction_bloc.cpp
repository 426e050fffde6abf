#include "screens/pos_payment_transaction/Bloc/payment_transaction_bloc.h"

#include <string>

#include "Database/global_data.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

namespace till {

Task<> PaymentTransactionBloc::onEventMapping(PaymentTransactionEvents event) {
  if (auto* tender = std::get_if<payment_transaction::ApplyTenderEvent>(&event)) {
    applyTenderedAmount(tender->methods, tender->text);
  } else if (auto* confirmed = std::get_if<payment_transaction::ConfirmTenderEvent>(&event)) {
    GlobalData::data().pendingOrderNote = std::move(confirmed->note);
  } else if (std::holds_alternative<payment_transaction::FetchDefaultCustomerEvent>(event)) {
    try {
      std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
      emit(FetchCustomerState{std::move(customer)});
    } catch (const std::exception&) {
      emit(TransactionErrorState{"Cannot fetch default customer."});
    }
  } else {
    try {
      std::vector<CartModel> lines = co_await repository_->getCartData();
      std::vector<CartModel> custom = co_await repository_->getCustomProductData();
      lines.insert(lines.end(), custom.begin(), custom.end());
      emit(FetchCartDetailsState{std::move(lines)});
    } catch (const std::exception& e) {
      emit(TransactionErrorState{e.what()});
    }
  }
}

}  // namespace till
