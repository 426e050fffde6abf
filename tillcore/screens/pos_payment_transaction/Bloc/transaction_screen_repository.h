#pragma once
// The tendering screen's repository: the stored default customer and cart lines.

#include <optional>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "platform/async/task.h"

namespace till {

class TransactionScreenRepository {
 public:
  virtual ~TransactionScreenRepository() = default;
  virtual Task<std::optional<CustomersData>> getDefaultCustomer() = 0;
  // As the payment repository's: the regular then the custom lines, empty when none, read
  // after the cart changes started before.
  virtual Task<std::vector<CartModel>> getCartLines() = 0;
};

class TransactionScreenRepositoryImpl : public TransactionScreenRepository {
 public:
  Task<std::optional<CustomersData>> getDefaultCustomer() override;
  Task<std::vector<CartModel>> getCartLines() override;
};

}  // namespace till
