#include "screens/pos_payment_transaction/Bloc/transaction_screen_repository.h"

#include "screens/pos_payment_details_screen/Bloc/pos_payment_repository.h"

namespace till {

// The payment repository's readers, which hold no state.
Task<std::optional<CustomersData>> TransactionScreenRepositoryImpl::getDefaultCustomer() {
  return PosPaymentRepositoryMain().getDefaultCustomer();
}

Task<std::vector<CartModel>> TransactionScreenRepositoryImpl::getCartLines() {
  return PosPaymentRepositoryMain().getCartLines();
}

}  // namespace till
