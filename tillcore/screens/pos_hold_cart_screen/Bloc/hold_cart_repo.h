#pragma once
// The held carts' repository: the server's held carts of the signed-in cashier ("sync-hold-
// cart" get and delete), the local copy of the last list received ("/hold_cart_box_key " +
// user id), and restoring a held cart into the cart.
//
// A restored held cart waits under "/hold_cart_pending_delete " + user id until its delete on
// the server succeeds: it is left out of every list, and its delete is sent again when the
// connection returns, at the start of an online run and before every online load, so neither
// a failed delete nor a restart brings it back (nor lets another till sell it again).

#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/hold_cart_model/hold_cart_model.h"
#include "Models/json_value.h"
#include "platform/async/serial_queue.h"
#include "platform/async/task.h"

namespace till {

class HoldCartRepo {
 public:
  virtual ~HoldCartRepo() = default;
  // The local copy without the held carts waiting for their delete. A copy that cannot be
  // read fails ("Error fetching hold cart <error>").
  virtual Task<std::vector<HoldCartDataModel>> getHoldCartCache() = 0;
  // The waiting deletes, sent one after the other; each success ends its wait, a failure is a
  // console line and the delete waits on. One sending at a time, each delete read afresh
  // from the wait: however many ask at once, a held cart's delete goes out once.
  virtual Task<void> sendPendingDeletes() = 0;
  // Sends the waiting deletes, then "get"; stores the answer's "data" as the local copy and
  // gives it without the waiting ones. Fails as the request or the answer fails.
  virtual Task<std::vector<HoldCartDataModel>> getHoldCartData() = 0;
  // "delete" of the held cart; the decoded answer. Fails without a request when the id is not
  // a whole number. A "success" true also ends its wait.
  virtual Task<JsonValue> deleteHoldCartData(JsonValue holdCartId) = 0;
  // Both cart keys set from the held lines (custom lines to the custom key), the held cart
  // taken out of the local copy and put in the wait for its delete.
  virtual Task<void> addOrderToCart(std::optional<std::vector<CartModel>> heldLines,
                                    JsonValue holdCartId) = 0;
  // The local copy's entries whose note (lower case) contains the text; all for "".
  virtual Task<std::vector<HoldCartDataModel>> getFilteredOrders(std::string searchText) = 0;
  // Whether the cart has lines (regular or custom), after the changes started before.
  virtual Task<bool> cartHasLines() = 0;
};

class HoldCartRepoMain : public HoldCartRepo {
 public:
  Task<std::vector<HoldCartDataModel>> getHoldCartCache() override;
  Task<void> sendPendingDeletes() override;
  Task<std::vector<HoldCartDataModel>> getHoldCartData() override;
  Task<JsonValue> deleteHoldCartData(JsonValue holdCartId) override;
  Task<void> addOrderToCart(std::optional<std::vector<CartModel>> heldLines, JsonValue holdCartId) override;
  Task<std::vector<HoldCartDataModel>> getFilteredOrders(std::string searchText) override;
  Task<bool> cartHasLines() override;

 private:
  // The local copy and the waiting deletes change one after the other.
  SerialQueue queue_;
  // The sendings of the waiting deletes, one after the other.
  SerialQueue deletes_;
};

// The held cart's id as a whole number (its text form read strictly), or none.
std::optional<std::int64_t> wholeHoldCartId(const JsonValue& id);

}  // namespace till
