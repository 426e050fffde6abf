#pragma once
// The payment controller's repository: the stored cart, default customer and payment methods,
// the order sent to "create-order", the offline order stored in the offline order queue, and
// the cart emptied after a sale.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/order_model/order_model.h"
#include "Models/payment_model/payment_model.h"
#include "NetworkManger/api_connection.h"
#include "platform/async/task.h"

namespace till {

// What "create-order" came to: nothing (an empty answer, or one without an order id), the
// created order, or the message to show.
using CreateOrderOutcome = std::variant<std::monostate, OrdersData, std::string>;

class PosPaymentRepository {
 public:
  virtual ~PosPaymentRepository() = default;
  // Never fails: every outcome is one of the three.
  virtual Task<CreateOrderOutcome> createOrder(CreateOrderInputModel input) = 0;
  // The stored methods; empty when none is stored. A read failure is passed on.
  virtual Task<std::vector<PaymentData>> getPaymentCache() = 0;
  virtual Task<std::optional<CustomersData>> getDefaultCustomer() = 0;
  // The regular lines; the custom lines. Empty when none; read after every cart change
  // started before.
  virtual Task<std::vector<CartModel>> getCartData() = 0;
  virtual Task<std::vector<CartModel>> getCustomProductData() = 0;
  // Appends the sale to the waiting offline orders; the stored record. Fails when nothing was
  // stored.
  virtual Task<OfflineOrderModel> storeOfflineOrder(CreateOrderInputModel input,
                                                    std::optional<CustomersData> customer) = 0;
  // Both cart keys set to null.
  virtual Task<void> clearCart() = 0;
};

class PosPaymentRepositoryMain : public PosPaymentRepository {
 public:
  // options: the REST client's (tests shorten the time-outs).
  explicit PosPaymentRepositoryMain(ApiClientOptions options = {});

  Task<CreateOrderOutcome> createOrder(CreateOrderInputModel input) override;
  Task<std::vector<PaymentData>> getPaymentCache() override;
  Task<std::optional<CustomersData>> getDefaultCustomer() override;
  Task<std::vector<CartModel>> getCartData() override;
  Task<std::vector<CartModel>> getCustomProductData() override;
  Task<OfflineOrderModel> storeOfflineOrder(CreateOrderInputModel input,
                                            std::optional<CustomersData> customer) override;
  Task<void> clearCart() override;

 private:
  ApiClientOptions options_;
};

// The message for a failed "create-order" request (see createOrder's table).
std::string createOrderFailureMessage(const ApiError& error);

}  // namespace till
