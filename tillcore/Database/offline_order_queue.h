#pragma once
// OfflineOrderQueue: the one owner of "/get_offline_orders", the orders taken offline that wait
// for a resynchronisation to send them. Nothing else reads or writes that key.
//
// The stored value keeps its form: the JSON text of a list of offline order records, oldest
// first. The queue works on the list's raw elements: an element the record reader refuses
// stays in place byte for byte, is neither sent nor dropped, and is reported on the console
// each time the list is read. A stored value that is not a JSON list (or not a text) is never
// overwritten: appends and resends fail or stop with a clear error until it is repaired.
//
// Every read-modify-write runs on one serial queue from its read until its put (and flush) is
// done; no request to the server runs on it, so an offline sale never waits for a resend.
//
// resend sends the waiting orders one at a time in stored order and commits each confirmed
// one at once (re-read, remove it by its zephId, store): an append made meanwhile survives,
// and after a crash only the order that was in flight can go a second time. A request error
// stops the resend (that order and the later ones stay); an answer without an order id keeps
// that order and goes on. Only the order input is sent, never the zephId. A resend asked for
// while one runs gets the running one's result.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"
#include "NetworkManger/api_connection.h"
#include "platform/async/serial_queue.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

class OfflineOrderQueue {
 public:
  // Sends one order input (its JSON text, as the online sale sends it) to "create-order" and
  // gives the decoded answer; a request error (time-out, connection, error status) is thrown.
  using Send = std::function<Task<JsonValue>(std::string orderText)>;

  // The process's queue, over the open box "MyBox"; created at first use, never released.
  static OfflineOrderQueue& shared();

  OfflineOrderQueue() = default;
  OfflineOrderQueue(const OfflineOrderQueue&) = delete;
  OfflineOrderQueue& operator=(const OfflineOrderQueue&) = delete;

  // Stores the order as the newest one and gives the stored record. Its zephId is "zeph_" and
  // the clock's epoch milliseconds, or the largest listed milliseconds + 1 when that key is
  // already listed (a clock stepped back). Fails when the list cannot be read or stored;
  // nothing is stored then.
  Task<OfflineOrderModel> append(CreateOrderInputModel input, std::optional<CustomersData> customer);

  // True when every waiting order was tried (sent, or kept after an answer without an id) and
  // none of the stored elements was unreadable; false when a request error, a failed read or
  // a failed store stopped it. Never fails.
  Task<bool> resend(Send send);

  // The readable waiting orders, oldest first (unreadable elements left out, with their
  // console line). Fails when the stored value is not a list.
  Task<std::vector<OfflineOrderModel>> orders();

  // The readable waiting orders after each stored change (an append, a committed order).
  Stream<std::vector<OfflineOrderModel>>& changes() { return changes_; }

  // One element of the stored list: its text as stored, and its record when the reader took it.
  struct Entry {
    std::string text;
    std::optional<OfflineOrderModel> record;
  };

 private:
  Task<bool> resendAll(Send send);
  // Removes the first entry with the sent order's zephId (without one: with its stored text).
  Task<void> commit(Entry sent);
  Task<void> put(const std::vector<Entry>& entries);

  SerialQueue guard_;
  std::optional<Task<bool>> running_;
  Stream<std::vector<OfflineOrderModel>> changes_;
};

// The product's Send: "create-order" through a new REST client with the signed-in user's id
// (options: the client's, tests shorten the time-outs).
OfflineOrderQueue::Send storeOrderSender(ApiClientOptions options = {});

// ---- The stored list's raw form (used by the queue; open for its tests and benchmark).

// The elements of the stored value under "/get_offline_orders": none when it is absent or
// null. Fails with StoredDataError (not a text, not a list) or JsonTextError (not JSON).
std::vector<OfflineOrderQueue::Entry> readOfflineEntries();
// The JSON text of the list: "[" + the element texts joined by "," + "]".
std::string offlineEntriesText(const std::vector<OfflineOrderQueue::Entry>& entries);
// Splits the text of a JSON array (already checked to be one) into its element texts, each
// exactly as written, without the blanks around it.
std::vector<std::string> splitJsonArray(std::string_view arrayText);

}  // namespace till
