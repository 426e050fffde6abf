#pragma once
// The payment controller's events.

#include <optional>
#include <variant>

#include "Models/create_order_model/create_order_model.h"
#include "Models/payment_model/payment_model.h"

namespace till {

struct FetchCartDetails {};
struct FetchCustomerDetails {};
struct FetchPaymentMethods {};
struct CreateOrderModel {
  CreateOrderInputModel input;
};
// The pay buttons: the order input is built from the stored cart, the default customer and the
// sale's figures, with the chosen method.
struct PayOrderEvent {
  std::optional<PaymentData> method;
};

using PosPaymentScreenEvents = std::variant<FetchCartDetails, FetchCustomerDetails, FetchPaymentMethods,
                                            CreateOrderModel, PayOrderEvent>;

}  // namespace till
