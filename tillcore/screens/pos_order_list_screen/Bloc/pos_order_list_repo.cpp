/*
 * Reaches the server, the cache and the offline queue for the order history. Each server request
 * runs in a file-local coroutine that owns its client, and the public method settles that
 * coroutine's failure into none or false with a console line. Reads of the cache and of the
 * waiting orders pass their failures on to the caller. A non-empty first page is written to the
 * cache before it is returned.
 */
#include "screens/pos_order_list_screen/Bloc/pos_order_list_repo.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "NetworkManger/api_client.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"

namespace till {
namespace {

std::string failureText(const std::exception_ptr& error) { return exceptionMessage(error, "unknown error"); }

UserId userId() { return lenientUserId(appStoragePref().getUserId()); }

}  // namespace

// Each test guards the next: a const JSON object must hold a key before it is indexed, and a value
// must be text before it is read as text. A "status" of true is therefore a plain false, not an
// exception.
bool emailAccepted(const nlohmann::ordered_json& answer) {
  return answer.is_object() && answer.contains("status") && answer["status"].is_string() &&
         answer["status"].get<std::string>() == "success";
}

// Only a JSON boolean counts: the number 1 or the text "true" leaves the change unconfirmed.
bool statusChangeConfirmed(const nlohmann::ordered_json& answer) {
  return answer.is_object() && answer.contains("success") && answer["success"].is_boolean() &&
         answer["success"].get<bool>();
}

namespace {

// The options are held by reference while the request is suspended, so the repository that owns
// them must outlive it. Awaiting inside the coroutine keeps the client alive until the answer is
// in.
Task<std::vector<OrdersData>> requestOrders(const ApiClientOptions& options, std::int64_t page) {
  ApiClient client(options);
  co_return co_await client.getOrdersData(userId(), page);
}

Task<> keepFirstPage(const std::vector<OrdersData>& orders) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // The whole page is stored as one JSON text under one key, so the cache holds no order apart
  // from its page.
  for (const OrdersData& order : orders) list.push_back(order.toJson());
  co_await QuarnManager::db().addBox(QuarnValue(toJsonText(list)), std::string(QuarnConstants::orderListKey));
}

Task<bool> requestOrderEmail(const ApiClientOptions& options, OrdersData order) {
  nlohmann::ordered_json body{{"order", order.toJson()}};
  // Without a user id the field is left out of the body, not sent as null.
  if (UserId id = userId()) body["logged_in_user_id"] = *id;
  ApiClient client(options);
  JsonValue answer = co_await client.sendOrderEmail(JsonValue(std::move(body)));
  co_return emailAccepted(answer.json());
}

Task<bool> requestStatusChange(const ApiClientOptions& options, std::int64_t orderId, std::string status) {
  ApiClient client(options);
  JsonValue answer = co_await client.changeOrderStatus(orderId, std::move(status), userId());
  co_return statusChangeConfirmed(answer.json());
}

}  // namespace

Task<OrderList> PosOrderListRepoMain::getOrderCacheData() {
  co_return co_await QuarnManager::db().getCachedOrders();
}

Task<std::optional<std::vector<OrdersData>>> PosOrderListRepoMain::getLiveOrderData(std::int64_t page) {
  auto [orders, failure] = co_await settle(requestOrders(options_, page));
  if (failure) {
    consoleLine("Error in getLiveOrderData: " + failureText(failure));
    co_return std::nullopt;
  }
  // An empty first page leaves the stored copy as it was. The write reads the orders by reference,
  // so it must end before they are moved into the result.
  if (page == 0 && !orders->empty()) {
    // The page the server answered is shown even when the cache cannot take it.
    Settled<> kept = co_await settle(keepFirstPage(*orders));
    if (kept.failed())
      consoleLine("Error in getLiveOrderData: the first page was not cached: " + failureText(kept.error));
  }
  co_return std::move(*orders);
}

Task<std::vector<OfflineOrderModel>> PosOrderListRepoMain::getOfflineOrderData() {
  co_return co_await OfflineOrderQueue::shared().orders();
}

Subscription PosOrderListRepoMain::onOfflineOrdersChanged(std::function<void()> callback) {
  // The stream's number is dropped: listeners learn that the waiting orders changed and read them
  // again.
  return OfflineOrderQueue::shared().changes().listen(
      [callback = std::move(callback)](std::size_t) { callback(); });
}

Task<bool> PosOrderListRepoMain::syncOfflineOrders() {
  co_return co_await OfflineOrderQueue::shared().resend(storeOrderSender(options_));
}

Task<bool> PosOrderListRepoMain::sendOrderEmail(OrdersData order) {
  // A refused e-mail and a failed request both give false; only the failed one leaves a console
  // line.
  auto [accepted, failure] = co_await settle(requestOrderEmail(options_, std::move(order)));
  if (!failure) co_return *accepted;
  consoleLine("Error in sendOrderEmail: " + failureText(failure));
  co_return false;
}

Task<bool> PosOrderListRepoMain::changeOrderStatus(std::int64_t orderId, std::string status) {
  // Callers cannot tell an unconfirmed change from a failed request, as both are false.
  auto [confirmed, failure] = co_await settle(requestStatusChange(options_, orderId, std::move(status)));
  if (!failure) co_return *confirmed;
  consoleLine("Error in changeOrderStatus: " + failureText(failure));
  co_return false;
}

}  // namespace till
