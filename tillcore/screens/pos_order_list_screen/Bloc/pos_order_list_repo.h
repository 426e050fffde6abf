#pragma once
// The order history's repository: the server's order pages ("get-orders") with the cached
// first page ("/order_list_key"), the orders waiting offline (through the offline order
// queue, their one owner), their resend, and the two order operations of the details page
// ("custom_emails", "update-order-status").

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_list.h"
#include "Models/order_model/order_model.h"
#include "NetworkManger/api_connection.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

class PosOrderListRepo {
 public:
  virtual ~PosOrderListRepo() = default;
  // The cached first page; empty when nothing is stored. A damaged record fails.
  virtual Task<OrderList> getOrderCacheData() = 0;
  // The page from the server; none on any failure of the request or its answer. A non-empty
  // first page replaces the cache (a failed write is a console line; the page still comes).
  virtual Task<std::optional<std::vector<OrdersData>>> getLiveOrderData(std::int64_t page) = 0;
  // The readable orders waiting offline, oldest first. Fails when the stored list is damaged.
  virtual Task<std::vector<OfflineOrderModel>> getOfflineOrderData() = 0;
  // Calls back after each stored change of the waiting orders, until the subscription ends.
  [[nodiscard]] virtual Subscription onOfflineOrdersChanged(std::function<void()> callback) = 0;
  // Sends the waiting orders to "create-order"; true when it ran to its end. Never fails.
  virtual Task<bool> syncOfflineOrders() = 0;
  // True when the server accepted the e-mail ("status" is "success"). Never fails.
  virtual Task<bool> sendOrderEmail(OrdersData order) = 0;
  // True when the server's "success" is the JSON true. Never fails.
  virtual Task<bool> changeOrderStatus(std::int64_t orderId, std::string status) = 0;
};

class PosOrderListRepoMain : public PosOrderListRepo {
 public:
  // options: the REST client's (tests shorten the time-outs).
  explicit PosOrderListRepoMain(ApiClientOptions options = {}) : options_(std::move(options)) {}

  Task<OrderList> getOrderCacheData() override;
  Task<std::optional<std::vector<OrdersData>>> getLiveOrderData(std::int64_t page) override;
  Task<std::vector<OfflineOrderModel>> getOfflineOrderData() override;
  Subscription onOfflineOrdersChanged(std::function<void()> callback) override;
  Task<bool> syncOfflineOrders() override;
  Task<bool> sendOrderEmail(OrdersData order) override;
  Task<bool> changeOrderStatus(std::int64_t orderId, std::string status) override;

 private:
  ApiClientOptions options_;
};

// The answers as the two operations read them.
bool emailAccepted(const nlohmann::ordered_json& answer);
bool statusChangeConfirmed(const nlohmann::ordered_json& answer);

}  // namespace till
