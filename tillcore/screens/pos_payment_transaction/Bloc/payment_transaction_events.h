#pragma once
// The tendering screen's controller: events and states. The events sit in their own namespace
// because the cart page has an event of the same name.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/payment_model/payment_model.h"

namespace till {
namespace payment_transaction {

struct FetchDefaultCustomerEvent {};
struct FetchCartDetailsEvents {};
// A settled amount for the tile's methods: into the breakdown at once (no state follows).
struct ApplyTenderEvent {
  std::vector<PaymentData> methods;
  std::string text;
};
// "CONFIRM ORDER": the remark becomes the next order's note, at once.
struct ConfirmTenderEvent {
  std::string note;
};

}  // namespace payment_transaction

using PaymentTransactionEvents =
    std::variant<payment_transaction::FetchDefaultCustomerEvent, payment_transaction::FetchCartDetailsEvents,
                 payment_transaction::ApplyTenderEvent, payment_transaction::ConfirmTenderEvent>;

struct TransactionInitialState {};
struct TransactionLoadingState {
  std::string amount;  // the amount text being applied
};
struct TransactionErrorState {
  std::string message;
};
struct FetchCustomerState {
  std::optional<CustomersData> customer;
};
struct FetchCartDetailsState {
  std::vector<CartModel> lines;  // the regular lines, then the custom lines; may be empty
};

using PaymentTransactionStates =
    std::variant<TransactionInitialState, TransactionLoadingState, TransactionErrorState, FetchCustomerState,
                 FetchCartDetailsState>;

}  // namespace till
