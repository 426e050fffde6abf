#pragma once
// The payment controller's states. Each emitted state is a new value, delivered also when the
// one before was of the same kind.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/order_model/order_model.h"
#include "Models/payment_model/payment_model.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

namespace till {

struct PaymentInitialState {};
struct PaymentLoadingState {};
struct FetchCartSuccessState {
  std::vector<CartModel> lines;  // the regular lines, then the custom lines
  PaymentFigures figures;        // the sale's figures with the breakdown as it is now
};
struct FetchDefaultCustomerState {
  CustomersData customer;
};
struct FetchPaymentSuccessStates {
  std::vector<PaymentData> methods;
};
// Exactly one of the two is set: the created order online, the kept one offline (or online
// when the store did not confirm the order: `unconfirmed`; or when the store could not be
// reached: `notice` says so).
struct PaymentSuccessState {
  std::optional<OrdersData> order;
  std::optional<OfflineOrderModel> offlineOrder;
  bool unconfirmed = false;
  std::optional<std::string> notice;
};
struct PaymentErrorState {
  std::string message;
};

using PosPaymentScreenStates =
    std::variant<PaymentInitialState, PaymentLoadingState, FetchCartSuccessState, FetchDefaultCustomerState,
                 FetchPaymentSuccessStates, PaymentSuccessState, PaymentErrorState>;

}  // namespace till
