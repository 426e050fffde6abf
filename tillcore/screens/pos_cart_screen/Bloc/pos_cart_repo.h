#pragma once
// The cart page's repository: the stored cart and default customer, the custom products, the
// hold and the coupon check on the server, and emptying the cart.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"
#include "platform/async/task.h"

namespace till {

class PosCartScreenRepository {
 public:
  virtual ~PosCartScreenRepository() = default;
  // The regular lines followed by the custom lines (readCartLines). Empty when none is
  // stored; read after every change of the cart started before.
  virtual Task<std::vector<CartModel>> getCartLines() = 0;
  virtual Task<std::optional<CustomersData>> getDefaultCustomer() = 0;
  // The line once stored (its id drawn again if a stored line has it), or none after a
  // failure (console "Error in fetchCacheData => <error>").
  virtual Task<std::optional<CartModel>> addCustomProduct(CartModel line) = 0;
  // "sync-hold-cart" "insert" of the whole cart (regular lines, then custom lines) with the
  // note and the default customer; the decoded answer. Fails as the request fails.
  virtual Task<JsonValue> addToHoldCart(std::string note) = 0;
  // "check-coupon"; the decoded answer.
  virtual Task<JsonValue> verifyCoupon(std::string code) = 0;
  // Clears the coupon and the discount, then both cart keys.
  virtual Task<void> emptyCart() = 0;
};

class PosCartScreenRepoMain : public PosCartScreenRepository {
 public:
  // drawId gives a new random custom id (0 to 9999 when empty).
  explicit PosCartScreenRepoMain(std::function<std::int64_t()> drawId = {});

  Task<std::vector<CartModel>> getCartLines() override;
  Task<std::optional<CustomersData>> getDefaultCustomer() override;
  Task<std::optional<CartModel>> addCustomProduct(CartModel line) override;
  Task<JsonValue> addToHoldCart(std::string note) override;
  Task<JsonValue> verifyCoupon(std::string code) override;
  Task<void> emptyCart() override;

 private:
  std::function<std::int64_t()> drawId_;
};

}  // namespace till
