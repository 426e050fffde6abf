#pragma once
// The payment controller's repository: the stored cart, default customer and payment methods,
// the order sent to "create-order", the offline order stored in the offline order queue, and
// the cart emptied after a sale.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/order_model/order_model.h"
#include "Models/payment_model/payment_model.h"
#include "NetworkManger/api_connection.h"
#include "NetworkManger/create_order_outcome.h"
#include "platform/async/task.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class PosPaymentRepository {
 public:
  virtual ~PosPaymentRepository() = default;
  // Sends the order to "create-order": created, refused (with the message to show) or
  // unknown (it may be on the store). Never fails.
  virtual Task<CreateOrderOutcome> createOrder(CreateOrderInputModel input) = 0;
  // The highest store order id the till knows before a send (what a later search of the
  // store's orders for this sale starts above).
  virtual Task<std::int64_t> highestKnownOrderId() = 0;
  // The stored methods; empty when none is stored. A read failure is passed on.
  virtual Task<std::vector<PaymentData>> getPaymentCache() = 0;
  virtual Task<std::optional<CustomersData>> getDefaultCustomer() = 0;
  // The regular lines followed by the custom lines (readCartLines). Empty when none; read
  // after every cart change started before.
  virtual Task<std::vector<CartModel>> getCartLines() = 0;
  // Appends the sale to the waiting orders and sets both cart keys to null, in one write;
  // the stored record. Fails when nothing was stored (the cart is then whole).
  virtual Task<OfflineOrderModel> storeOfflineOrder(CreateOrderInputModel input,
                                                    std::optional<CustomersData> customer,
                                                    std::optional<std::string> saleTotal) = 0;
  // Before an online send: the sale kept as a waiting order marked with this send, and both
  // cart keys set to null, in one write (a stop during the send leaves it to be looked for
  // on the store). Fails when nothing was stored.
  virtual Task<OfflineOrderModel> holdSaleForSend(CreateOrderInputModel input,
                                                  std::optional<CustomersData> customer,
                                                  std::optional<std::string> saleTotal,
                                                  SendAttempt attempt) = 0;
  // After the send: created, the waiting order goes and its id is claimed; refused, it goes
  // and the cart is put back as it was; unknown, it stays for the next resend.
  virtual Task<void> settleSale(const OfflineOrderModel& held, const CreateOrderOutcome& outcome) = 0;
};

class PosPaymentRepositoryMain : public PosPaymentRepository {
 public:
  // options: the REST client's (tests shorten the time-outs).
  explicit PosPaymentRepositoryMain(ApiClientOptions options = {});

  Task<CreateOrderOutcome> createOrder(CreateOrderInputModel input) override;
  Task<std::int64_t> highestKnownOrderId() override;
  Task<std::vector<PaymentData>> getPaymentCache() override;
  Task<std::optional<CustomersData>> getDefaultCustomer() override;
  Task<std::vector<CartModel>> getCartLines() override;
  Task<OfflineOrderModel> storeOfflineOrder(CreateOrderInputModel input,
                                            std::optional<CustomersData> customer,
                                            std::optional<std::string> saleTotal) override;
  Task<OfflineOrderModel> holdSaleForSend(CreateOrderInputModel input, std::optional<CustomersData> customer,
                                          std::optional<std::string> saleTotal, SendAttempt attempt) override;
  Task<void> settleSale(const OfflineOrderModel& held, const CreateOrderOutcome& outcome) override;

 private:
  ApiClientOptions options_;
  // The cart keys' values as they were before the held send emptied them.
  std::shared_ptr<std::vector<std::pair<std::string, QuarnValue>>> heldCart_;
};

}  // namespace till
