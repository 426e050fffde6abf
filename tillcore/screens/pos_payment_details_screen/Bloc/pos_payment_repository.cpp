#include "screens/pos_payment_details_screen/Bloc/pos_payment_repository.h"

#include <nlohmann/json.hpp>

#include "AppConstants/app_texts.h"
#include "Database/app_storage.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "NetworkManger/api_client.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kReceiveTimeout =
    "Order request timed out. The server took too long to respond. Please check your order list or try "
    "again.";
constexpr const char* kConnectTimeout =
    "Connection timed out. Please check your internet connection and try again.";

// The member as text when it is one whose trimmed text is not empty.
std::optional<std::string> nonBlankText(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  std::string text = it->is_string() ? it->get<std::string>() : toJsonText(*it);
  if (trimWhiteSpace(text).empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string createOrderFailureMessage(const ApiError& error) {
  switch (error.kind()) {
    case ApiErrorKind::receiveTimeout:
      return kReceiveTimeout;
    case ApiErrorKind::connectionTimeout:
    case ApiErrorKind::sendTimeout:
      return kConnectTimeout;
    case ApiErrorKind::badStatus:
      break;
    default: {
      std::string text = error.what();
      return text.empty() ? kSomethingWentWrong : text;
    }
  }
  const std::optional<ApiAnswer>& answer = error.answer();
  if (answer && answer->data.isObject()) {
    const Json& body = answer->data.json();
    if (auto message = nonBlankText(body, "message")) return *message;
    if (auto text = nonBlankText(body, "error")) return *text;
  }
  const std::string code = answer && answer->statusCode > 0 ? std::to_string(answer->statusCode) : "unknown";
  return "Server error (" + code + "). Please try again.";
}

PosPaymentRepositoryMain::PosPaymentRepositoryMain(ApiClientOptions options) : options_(std::move(options)) {}

Task<CreateOrderOutcome> PosPaymentRepositoryMain::createOrder(CreateOrderInputModel input) {
  JsonValue answer;
  try {
    ApiClientImpl client(options_);
    answer =
        co_await client.createOrder(lenientUserId(appStoragePref().getUserId()), toJsonText(input.toJson()));
  } catch (const TaskCancelled&) {
    throw;
  } catch (const ApiError& e) {
    consoleLine(std::string("Error at creating order: ") + e.what());
    consoleLine("Stack " + exceptionTypeName(e));
    co_return createOrderFailureMessage(e);
  } catch (const std::exception& e) {
    consoleLine(std::string("Error at creating order: ") + e.what());
    consoleLine("Stack " + exceptionTypeName(e));
    co_return std::string("Failed to place order: ") + e.what();
  }
  const Json& body = answer.json();
  if (body.is_null() || (body.is_string() && body.get_ref<const std::string&>().empty()))
    co_return std::monostate{};
  if (!body.is_object()) {
    consoleLine("Error at creating order: the answer is not a JSON object");
    co_return std::string("Failed to place order: The answer is not a JSON object.");
  }
  if (!isCreatedOrderAnswer(body)) co_return std::monostate{};
  co_return readCreatedOrder(body);
}

Task<std::vector<PaymentData>> PosPaymentRepositoryMain::getPaymentCache() {
  return QuarnManager::db().getPaymentMethods();
}

Task<std::optional<CustomersData>> PosPaymentRepositoryMain::getDefaultCustomer() {
  return QuarnManager::db().getDefaultCustomer();
}

Task<std::vector<CartModel>> PosPaymentRepositoryMain::getCartData() {
  return cartQueue().run([] { return QuarnManager::db().getCartProductList(); });
}

Task<std::vector<CartModel>> PosPaymentRepositoryMain::getCustomProductData() {
  return cartQueue().run([] { return QuarnManager::db().getCartCustomProductList(); });
}

Task<OfflineOrderModel> PosPaymentRepositoryMain::storeOfflineOrder(CreateOrderInputModel input,
                                                                    std::optional<CustomersData> customer) {
  return OfflineOrderQueue::shared().append(std::move(input), std::move(customer));
}

Task<void> PosPaymentRepositoryMain::clearCart() { return clearStoredCart(); }

}  // namespace till
