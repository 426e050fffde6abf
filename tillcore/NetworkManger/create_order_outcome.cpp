/*
 * Sends one order to the store and sorts what comes back into created, refused, unknown or
 * unreachable. placeStoreOrder() awaits the kept client's createOrder(); a decoded answer goes
 * through createOrderAnswerOutcome(), an ApiError through failureOutcome(), and an undecodable
 * answer counts as unknown. The sorting turns on one question, whether the sale may already exist
 * on the server, because an order wrongly reported as refused could be sent twice. KeptApiClient
 * makes its client at the first request, so a failing construction is sorted like a failing
 * request.
 */
#include "NetworkManger/create_order_outcome.h"

#include <nlohmann/json.hpp>

#include "AppConstants/app_texts.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Points to the order list before a new attempt, since the order may exist although its answer
// came too late.
constexpr const char* kReceiveTimeout =
    "Order request timed out. The server took too long to respond. Please check your order list or try "
    "again.";
constexpr const char* kConnectTimeout =
    "Connection timed out. Please check your internet connection and try again.";

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// The member as text when it is one whose trimmed text is not empty.
std::optional<std::string> nonBlankText(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  std::string text = it->is_string() ? it->get<std::string>() : toJsonText(*it);
  if (blank(text)) return std::nullopt;
  return text;
}

std::optional<std::string> storeMessage(const ApiError& error) {
  // "message" wins over "error", but a blank one does not hide it: {"message": " ", "error":
  // "Closed"} gives "Closed".
  const std::optional<ApiAnswer>& answer = error.answer();
  if (!answer || !answer->data.isObject()) return std::nullopt;
  const Json& body = answer->data.json();
  if (auto message = nonBlankText(body, "message")) return message;
  return nonBlankText(body, "error");
}

CreateOrderOutcome refused(std::string message) {
  return CreateOrderOutcome{CreateOrderOutcome::Kind::refused, {}, 0, std::move(message)};
}

CreateOrderOutcome unknown(std::string what) {
  return CreateOrderOutcome{CreateOrderOutcome::Kind::unknown, {}, 0, std::move(what)};
}

CreateOrderOutcome failureOutcome(const ApiError& error) {
  // Must be asked first: an unreachable error also has mayHaveReached() false, so the next test
  // would turn a sale that is to be kept waiting into a refused one.
  if (error.unreachable())
    return CreateOrderOutcome{CreateOrderOutcome::Kind::unreachable, {}, 0, kStoreUnreachableKept};
  if (!storeMayHaveActed(error)) return refused(createOrderFailureMessage(error));
  return unknown(std::string(error.what()));
}

}  // namespace

bool storeMayHaveActed(const ApiError& error) {
  if (!error.mayHaveReached()) return false;
  if (error.kind() == ApiErrorKind::badStatus) {
    // A missing or zero status is no proof of a refusal. So 422 gives false, a bare 500 gives
    // true, and a 503 whose body has a "message" gives false.
    const int status = error.answer() ? error.answer()->statusCode : 0;
    if ((status > 0 && status < 500) || storeMessage(error)) return false;
  }
  return true;
}

std::string createOrderFailureMessage(const ApiError& error) {
  switch (error.kind()) {
    case ApiErrorKind::receiveTimeout:
      return kReceiveTimeout;
    case ApiErrorKind::connectionTimeout:
    case ApiErrorKind::sendTimeout:
      return kConnectTimeout;
    case ApiErrorKind::badStatus:
      // Leaves the switch for the code below, which prefers the store's own words to the bare
      // status, as in "Server error (502). Please try again."
      break;
    default: {
      std::string text = error.what();
      return text.empty() ? kSomethingWentWrong : text;
    }
  }
  if (std::optional<std::string> message = storeMessage(error)) return *message;
  const std::optional<ApiAnswer>& answer = error.answer();
  const std::string code = answer && answer->statusCode > 0 ? std::to_string(answer->statusCode) : "unknown";
  return "Server error (" + code + "). Please try again.";
}

CreateOrderOutcome createOrderAnswerOutcome(const JsonValue& answer) {
  const Json& body = answer.json();
  // JSON null and the empty string both stand for an empty body; they are told apart from other
  // non-objects just for the console text.
  if (body.is_null() || (body.is_string() && body.get_ref<const std::string&>().empty()))
    return unknown("the answer was empty");
  if (!body.is_object()) return unknown("the answer is not a JSON object");
  // The id decides whether an order was created; the record is read after it is known, so an
  // object without a usable id stays unknown.
  std::optional<std::int64_t> id = createdOrderId(body);
  if (!id) return unknown("the answer holds no order id");
  CreateOrderOutcome created{CreateOrderOutcome::Kind::created, readCreatedOrder(body), *id, {}};
  return created;
}

KeptApiClient::KeptApiClient(ApiClientOptions options) : options_(std::move(options)) {}
KeptApiClient::~KeptApiClient() = default;

ApiClient& KeptApiClient::client() {
  // client_ is assigned after the constructor has succeeded, so a throw leaves it null. options_
  // is copied, not moved, which keeps it whole for another attempt.
  if (!client_) client_ = std::make_unique<ApiClient>(options_);
  return *client_;
}

Task<CreateOrderOutcome> placeStoreOrder(ApiClientOptions options, UserId userId, std::string orderText) {
  KeptApiClient once(std::move(options));
  // The co_await keeps `once` alive in this coroutine's frame until the inner task ends; handing
  // the inner task back directly would leave it with a dangling reference.
  co_return co_await placeStoreOrder(once, userId, std::move(orderText));
}

// `kept` is held by reference across the suspension, so it must outlive the task. Both specific
// handlers stand before the std::exception one, their base class; otherwise an undecodable 2xx
// would be reported as refused.
Task<CreateOrderOutcome> placeStoreOrder(KeptApiClient& kept, UserId userId, std::string orderText) {
  try {
    JsonValue answer = co_await kept.client().createOrder(userId, std::move(orderText));
    co_return createOrderAnswerOutcome(answer);
  } catch (const ApiError& e) {
    consoleLine(std::string("Error at creating order: ") + e.what());
    consoleLine("Stack " + exceptionTypeName(e));
    co_return failureOutcome(e);
  } catch (const ApiDecodingError& e) {
    // A 2xx that does not decode: the store may have taken the order.
    consoleLine(std::string("Error at creating order: ") + e.what());
    co_return unknown(e.what());
  } catch (const std::exception& e) {
    consoleLine(std::string("Error at creating order: ") + e.what());
    consoleLine("Stack " + exceptionTypeName(e));
    co_return refused(std::string("Failed to place order: ") + e.what());
  }
}

}  // namespace till
