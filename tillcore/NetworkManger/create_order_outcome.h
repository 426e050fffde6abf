#pragma once
// What one "create-order" request came to. The store's contract has no idempotency key, so
// the till must know when a sale may already be on the server:
//   created  a readable created order came back;
//   refused  the store said no (a status below 500, or an error answer carrying the store's own
//            "message" or "error"), or the request never left for another reason than an
//            unreachable store (no store address, its TLS handshake failed, cookies could
//            not be read);
//   unreachable  the request never left because the store could not be reached (the
//            connection refused, its name not found, a time-out before connecting): the sale
//            is kept as a waiting order, as an offline one is;
//   unknown  the request went out and nothing usable came back: the connection closed or was
//            reset, the answer was cut short or too large, a time-out passed after the
//            connection was made, a bare 5xx, or a 2xx that is no created order (empty, not
//            an object, no id in 1..2^63-1).
// An unknown outcome must never be followed by a blind second send of the same sale.

#include <cstdint>
#include <optional>
#include <string>

#include "Models/order_model/order_model.h"
#include "NetworkManger/api_client.h"
#include "NetworkManger/api_connection.h"
#include "platform/async/task.h"

namespace till {

struct CreateOrderOutcome {
  enum class Kind { created, refused, unknown, unreachable };
  Kind kind = Kind::unknown;
  OrdersData order;          // created: the order as readCreatedOrder reads it
  std::int64_t orderId = 0;  // created: its store id ("id", else "order_id")
  // refused and unreachable: the cashier's message; unknown: what happened, for the console.
  std::string message;
};

// One client kept for a run of requests (a resend of many orders): made at the first request,
// so the installation settings are read once and the connection to the store stays open
// between the requests. A failed making is tried again at the next request.
class KeptApiClient {
 public:
  explicit KeptApiClient(ApiClientOptions options);
  ~KeptApiClient();
  KeptApiClient(const KeptApiClient&) = delete;
  KeptApiClient& operator=(const KeptApiClient&) = delete;

  // Fails as ApiClient's constructor does.
  ApiClient& client();

 private:
  ApiClientOptions options_;
  std::unique_ptr<ApiClient> client_;
};

// Sends the order text through a new client (or the kept one) and classifies what came back.
// Never fails, but for cancellation.
Task<CreateOrderOutcome> placeStoreOrder(ApiClientOptions options, UserId userId, std::string orderText);
Task<CreateOrderOutcome> placeStoreOrder(KeptApiClient& kept, UserId userId, std::string orderText);

// The classification of a decoded 2xx answer.
CreateOrderOutcome createOrderAnswerOutcome(const JsonValue& answer);

// Whether the store may have carried out a request that failed this way: false when it never
// left or the store refused it (a status below 500, or the store's own message).
bool storeMayHaveActed(const ApiError& error);

// The cashier's message for a failed request (the store's own text where it gave one).
std::string createOrderFailureMessage(const ApiError& error);

}  // namespace till
