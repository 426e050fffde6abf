/*
 * Keeps the held carts in a local copy beside the server's list, together with a stored list of
 * ids whose delete the server has yet to confirm. Restoring a cart fills the current cart, drops
 * the entry from the copy and adds its id to that list; a confirmed delete takes the id off again.
 * Loads filter their result by the list, so a restored cart stays hidden while its delete is
 * outstanding. Changes to the copy and the ids run through queue_, and whole sending rounds run
 * through deletes_.
 */
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_repo.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "NetworkManger/api_client.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Looked up again for each request, so a body carries the user id stored at that moment.
UserId currentUserId() { return lenientUserId(appStoragePref().getUserId()); }

// Entries are written through toJson, so the copy holds what the model writes out, not the raw
// answer. An empty list gives an empty array.
std::string listText(const std::vector<HoldCartDataModel>& list) {
  Json out = Json::array();
  for (const auto& entry : list) out.push_back(entry.toJson());
  return toJsonText(out);
}

// The ids waiting for their delete. A damaged value counts as none: it only hides entries.
Task<std::vector<std::int64_t>> readPending() {
  try {
    co_return co_await QuarnManager::db().getHoldCartPendingDeletes();
  } catch (const std::exception&) {
    co_return std::vector<std::int64_t>{};
  }
}

// Replaces the whole stored list. Callers read, change and store inside one queue_ job; otherwise
// two changes could overlap and one id would be lost.
Task<void> storePending(const std::vector<std::int64_t>& ids) {
  co_await QuarnManager::db().addBox(QuarnValue(toJsonText(Json(ids))),
                                     QuarnConstants::keys().holdCartPendingDeleteKey());
}

// An entry whose id is not a whole number never matches, so it stays in the list.
bool isPending(const HoldCartDataModel& entry, const std::vector<std::int64_t>& pending) {
  std::optional<std::int64_t> id = wholeHoldCartId(entry.id);
  return id && std::find(pending.begin(), pending.end(), *id) != pending.end();
}

std::vector<HoldCartDataModel> withoutPending(std::vector<HoldCartDataModel> list,
                                              const std::vector<std::int64_t>& pending) {
  std::erase_if(list, [&](const HoldCartDataModel& e) { return isPending(e, pending); });
  return list;
}

}  // namespace

// The whole text must be a number within 64 bits: "12" gives 12, while "", "12a" and " 12" give
// none.
std::optional<std::int64_t> wholeHoldCartId(const JsonValue& id) {
  if (id.isNull() || id.isBool() || id.isArray() || id.isObject()) return std::nullopt;
  const std::string text = id.textForm();
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Task<std::vector<HoldCartDataModel>> HoldCartRepoMain::getHoldCartCache() {
  return queue_.run([]() -> Task<std::vector<HoldCartDataModel>> {
    try {
      std::vector<HoldCartDataModel> copy = co_await QuarnManager::db().getHoldCart();
      std::vector<std::int64_t> pending = co_await readPending();
      co_return withoutPending(std::move(copy), pending);
    } catch (const std::exception& e) {
      consoleLine(std::string("Error fetching hold cart ") + e.what());
      // Passed on so that the caller can tell an unreadable copy from an empty one.
      throw;
    }
  });
}

Task<void> HoldCartRepoMain::sendPendingDeletes() {
  auto sendAll = [this]() -> Task<void> {
    // Ids already sent in this round. A failed delete stays in the stored list, so without this
    // the loop would pick it for ever. With 7 and 9 waiting and 7 failing, the next pass picks 9;
    // once 9 is confirmed only 7 is left, already tried, and the round ends.
    std::vector<std::int64_t> tried;
    for (;;) {
      // Read afresh for every delete: one sent meanwhile (a restore's own) is no longer there.
      std::vector<std::int64_t> waiting = co_await queue_.run(readPending);
      auto next = std::find_if(waiting.begin(), waiting.end(), [&](std::int64_t id) {
        return std::find(tried.begin(), tried.end(), id) == tried.end();
      });
      if (next == waiting.end()) co_return;
      const std::int64_t id = *next;
      tried.push_back(id);
      try {
        // Sent outside queue_, because deleteHoldCartData queues a job of its own there to take
        // the id off the list.
        co_await deleteHoldCartData(JsonValue(id));
      } catch (const std::exception& e) {
        consoleLine("The held cart " + std::to_string(id) + " is still to be deleted: " + e.what());
      }
    }
  };
  co_await deletes_.run(sendAll);
}

Task<std::vector<HoldCartDataModel>> HoldCartRepoMain::getHoldCartData() {
  // The deletes that waited go first, so the list that comes back no longer has them.
  co_await sendPendingDeletes();
  std::vector<HoldCartDataModel> live;
  try {
    ApiClient client;
    JsonValue answer = co_await client.syncHoldCart(holdCartGetBody(currentUserId()));
    // Thrown before anything is stored, so the previous local copy survives a bad answer.
    if (!answer.isObject()) throw std::runtime_error("The held carts' answer is not a map");
    HoldCartModel model = HoldCartModel::fromJson(answer.json());
    // An answer without "data" leaves live empty, and the local copy is then overwritten with an
    // empty list.
    if (model.data) live = std::move(*model.data);
    // Closures are named before they are awaited: GCC destroys a temporary closure in a
    // co_await expression twice.
    auto storeCopy = [text = listText(live)]() {
      return QuarnManager::db().addBox(QuarnValue(text), QuarnConstants::keys().holdCartBoxKey());
    };
    co_await queue_.run(storeCopy);
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching hold cart ") + e.what());
    throw;
  }
  // Read after the request, so a cart restored while the answer was under way is filtered out too.
  // The copy stored above is unfiltered; getHoldCartCache filters it on reading.
  std::vector<std::int64_t> pending = co_await queue_.run(readPending);
  co_return withoutPending(std::move(live), pending);
}

Task<JsonValue> HoldCartRepoMain::deleteHoldCartData(JsonValue holdCartId) {
  std::optional<std::int64_t> id = wholeHoldCartId(holdCartId);
  if (!id)
    throw std::invalid_argument("The held cart's id " + holdCartId.textForm() + " is not a whole number");
  ApiClient client;
  JsonValue answer = co_await client.syncHoldCart(holdCartDeleteBody(currentUserId(), *id));
  if (answer.isObject()) {
    auto success = answer.json().find("success");
    // Only a boolean true ends the wait. With any other answer the id stays listed for a later
    // round, and the caller still gets the answer to judge.
    if (success != answer.json().end() && success->is_boolean() && success->get<bool>()) {
      const std::int64_t done = *id;
      auto endWait = [done]() -> Task<void> {
        std::vector<std::int64_t> pending = co_await readPending();
        if (std::erase(pending, done) > 0) co_await storePending(pending);
      };
      co_await queue_.run(endWait);
    }
  }
  co_return answer;
}

Task<void> HoldCartRepoMain::addOrderToCart(std::optional<std::vector<CartModel>> heldLines,
                                            JsonValue holdCartId) {
  // The cart is written first: if that fails, the held cart is still in the copy and no delete has
  // been noted for it.
  co_await replaceStoredCart(heldLines.value_or(std::vector<CartModel>{}));
  auto takeOut = [holdCartId]() -> Task<void> {
    std::vector<HoldCartDataModel> copy = co_await QuarnManager::db().getHoldCart();
    auto it = std::find_if(copy.begin(), copy.end(),
                           [&](const HoldCartDataModel& e) { return e.id == holdCartId; });
    if (it != copy.end()) copy.erase(it);
    co_await QuarnManager::db().addBox(QuarnValue(listText(copy)), QuarnConstants::keys().holdCartBoxKey());
    if (std::optional<std::int64_t> id = wholeHoldCartId(holdCartId)) {
      std::vector<std::int64_t> pending = co_await readPending();
      // An id is listed once, even when the same cart is restored again before its delete
      // succeeds.
      if (std::find(pending.begin(), pending.end(), *id) == pending.end()) pending.push_back(*id);
      co_await storePending(pending);
    }
  };
  co_await queue_.run(takeOut);
}

// Searches the local copy only, without a request. searchText must already be in lower case, since
// just the note is lowered here: "table" finds "Table 4", but "Table" would not. An entry without
// a note counts as having an empty one and matches no search text.
Task<std::vector<HoldCartDataModel>> HoldCartRepoMain::getFilteredOrders(std::string searchText) {
  std::vector<HoldCartDataModel> copy = co_await getHoldCartCache();
  if (searchText.empty()) co_return copy;
  std::erase_if(copy, [&](const HoldCartDataModel& e) {
    std::string note;
    if (e.cartData && e.cartData->holdData && e.cartData->holdData->note) note = *e.cartData->holdData->note;
    return toLowerText(note).find(searchText) == std::string::npos;
  });
  co_return copy;
}

Task<bool> HoldCartRepoMain::cartHasLines() {
  std::vector<CartModel> lines = co_await readCartLines();
  co_return !lines.empty();
}

}  // namespace till
