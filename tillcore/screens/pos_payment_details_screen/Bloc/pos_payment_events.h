#pragma once
// The payment controller's events.

#include <variant>

#include "Models/create_order_model/create_order_model.h"

namespace till {

struct FetchCartDetails {};
struct FetchCustomerDetails {};
struct FetchPaymentMethods {};
struct CreateOrderModel {
  CreateOrderInputModel input;
};

using PosPaymentScreenEvents =
    std::variant<FetchCartDetails, FetchCustomerDetails, FetchPaymentMethods, CreateOrderModel>;

}  // namespace till
