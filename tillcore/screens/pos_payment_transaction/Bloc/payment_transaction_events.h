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
#include "platform/async/loop.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

namespace till {

// The wait before a typed amount that has settled is applied.
inline constexpr Millis kTenderApplyWait{300};

namespace payment_transaction {

struct FetchDefaultCustomerEvent {};
struct FetchCartDetailsEvents {};
// An amount for the tile's methods, as the field holds it: into the breakdown, after
// kTenderApplyWait unless `now`; TenderAppliedState follows. A controller that goes before the
// wait is over writes nothing.
struct ApplyTenderEvent {
  std::vector<PaymentData> methods;
  std::string text;
  bool now = false;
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
  PaymentFigures figures;        // the sale's figures with the breakdown as it is now
};
// A tender was written into the breakdown: the sale's figures after it.
struct TenderAppliedState {
  PaymentFigures figures;
  bool waited = false;  // it was applied after kTenderApplyWait
};

using PaymentTransactionStates =
    std::variant<TransactionInitialState, TransactionLoadingState, TransactionErrorState, FetchCustomerState,
                 FetchCartDetailsState, TenderAppliedState>;

}  // namespace till
