#pragma once
// OfflineOrderQueue: the one owner of "/get_offline_orders", the orders that wait to be sent
// to the store (taken offline, or online without a usable answer), and of the store order ids
// this till created or matched ("/claimed_order_ids"). Nothing else reads or writes those keys.
//
// The stored list keeps its form: the JSON text of a list of offline order records, oldest
// first. The queue works on the list's raw elements: an element the record reader refuses
// stays in place byte for byte, is neither sent nor dropped, and is reported on the console
// when the list is first read. A stored value that is not a JSON list (or not a text) is
// never overwritten: appends and resends fail or stop with a clear error until it is repaired.
// The list is decoded once, when the queue first reads it (and again only if the stored value
// was replaced behind its back, as when another box is opened); a sale or a commit then
// decodes no other waiting order and writes the element texts as they are.
//
// Exactly once. The store has no idempotency key, so an order whose "create-order" went out
// without a usable answer may be on the server:
//   - before an order is sent, its attempt (time and the highest store order id known) is
//     stored durably (a small record of its own, "/offline_send_attempt <zephId>", folded into
//     the order's element as "sendAttempt" at the next write of the list); a resend marks the
//     next 64 unmarked orders in one such write, and takes the marks of those it did not send
//     off again when it stops;
//   - after an unknown outcome the order stays with that mark and the resend stops;
//   - before a marked order is sent again, the store's orders are read page by page (each
//     page searched as it comes, then dropped) for it: unclaimed, above the mark's id, and the
//     same sale (isSameSale); the oldest such order counts as sent; none, it is sent; not
//     readable, the resend stops. An order without an id is skipped; an outlying id (2^63-1,
//     or one far above its neighbours) never becomes a bound;
//   - every created or matched store id is claimed together with the waiting order's key (and
//     the time of its mark, which then leaves the marks), so two equal sales never match one
//     store order, and a kill between a created answer and the removal from the list is
//     repaired at the next read (a claimed order that went out is dropped). Claims are synced
//     before the next request goes out, and before the cashier is told of an online sale. A
//     claim is appended as a record of its own; the claims are compacted into
//     "/claimed_order_ids" (the newest kClaimsKept) at the next write of the list.
// The stored forms in detail: Database/offline_queue_state.h. The resend: Database/offline_resend_run.h.
//
// Every read-modify-write runs on one serial queue; no request to the server runs on it, so a
// sale never waits for a resend. A resend asked for while one runs gets the running one's
// result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/order_model/order_model.h"
#include "NetworkManger/api_connection.h"
#include "NetworkManger/create_order_outcome.h"
#include "platform/async/serial_queue.h"
#include "platform/async/stream.h"
#include "platform/async/task.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class ResendRun;

// What the offline queue's resend asks of the store.
struct OfflineResendStore {
  // Sends one order input (its JSON text, as the online sale sends it).
  std::function<Task<CreateOrderOutcome>(std::string orderText)> send;
  // One page of the store's orders, newest first (page 0 is the first); fails when they
  // cannot be read.
  std::function<Task<std::vector<OrdersData>>(std::int64_t page)> readOrders;
};

// Values written in the same write as the offline queue's own (the emptied cart of a sale),
// under `holding` (their serial queue) so no other change of them comes in between; `before`
// runs in that same step, just before the write (to read what the write replaces).
struct AlongsideWrite {
  SerialQueue* holding = nullptr;
  std::vector<std::pair<std::string, QuarnValue>> values;
  std::function<void()> before;
};

class OfflineOrderQueue {
 public:
  using Store = OfflineResendStore;
  using AlsoWrite = AlongsideWrite;

  // The process's queue, over the open box "MyBox"; created at first use, never released.
  static OfflineOrderQueue& shared();

  OfflineOrderQueue() = default;
  OfflineOrderQueue(const OfflineOrderQueue&) = delete;
  OfflineOrderQueue& operator=(const OfflineOrderQueue&) = delete;

  // Stores the order as the newest one, with `also` in the same write, and gives the stored
  // record. Its zephId is "zeph_" and the larger of the clock's epoch milliseconds and the
  // largest key the till knows (listed, marked or claimed) + 1. `saleTotal` and
  // `attempt` (an online sale whose answer was lost) are kept in the record. Fails when the
  // list cannot be read or stored; nothing is stored then.
  Task<OfflineOrderModel> append(CreateOrderInputModel input, std::optional<CustomersData> customer,
                                 std::optional<std::string> saleTotal = std::nullopt,
                                 std::optional<SendAttempt> attempt = std::nullopt, AlsoWrite also = {});

  // An online sale: kept as a waiting order with the mark of the send about to go out (so a
  // stop at any moment leaves it to be looked for on the store, never sent blind), and left
  // out of resends until it is settled.
  Task<OfflineOrderModel> holdForSend(CreateOrderInputModel input, std::optional<CustomersData> customer,
                                      std::optional<std::string> saleTotal, SendAttempt attempt,
                                      AlsoWrite also);
  // The held sale's outcome. Created: taken off the list and its store id claimed; refused:
  // taken off the list (the caller puts its cart back through `also`); unknown or
  // unreachable: it stays, marked, for the next resend. Each in one write with `also`.
  Task<void> settleSend(std::string zephId, const CreateOrderOutcome& outcome, AlsoWrite also = {});

  // The highest store order id this till knows: of the cached first page of orders and of
  // the claimed ids; 0 when none.
  Task<std::int64_t> highestKnownOrderId();

  // True when every waiting order was sent or found on the store and none of the stored
  // elements was unreadable; false when a refused or unknown outcome, unreadable store orders,
  // a failed read or a failed store stopped it. Never fails.
  Task<bool> resend(Store store);

  // The readable waiting orders, oldest first (unreadable elements left out). Fails when the
  // stored value is not a list.
  Task<std::vector<OfflineOrderModel>> orders();

  // How many readable waiting orders there are after stored changes (an append; during a
  // resend at most every quarter second and at its end); orders() reads them. Only the count
  // travels: a copy of thousands of records would hold the loop for frames.
  Stream<std::size_t>& changes() { return changes_; }

  // One element of the stored list: its text as stored, and its record when the reader took it.
  struct Entry {
    std::string text;
    std::optional<OfflineOrderModel> record;
  };

  // A claimed store order id, with the waiting order it was matched or sent for.
  struct Claim {
    std::int64_t id = 0;
    std::optional<std::string> zephId;
    // The time of the send's mark: the claim then stands for the mark, which is dropped.
    std::optional<std::int64_t> markedAt;
  };

  // How many claims are kept (the newest).
  static constexpr std::size_t kClaimsKept = 500;

  // The decoded stored state (internal).
  struct State;

 private:
  friend class ResendRun;
  Task<bool> resendAll(Store store);

  SerialQueue guard_;
  std::shared_ptr<State> state_;
  std::vector<std::string> inFlight_;  // held online sales: never resent while their send runs
  std::optional<Task<bool>> running_;
  Stream<std::size_t> changes_;
};

// The product's Store: "create-order" and "get-orders" through one REST client kept for the
// Store's life (a resend run: the installation settings read once, one connection), with the
// signed-in user's id (options: the client's, tests shorten the time-outs).
OfflineOrderQueue::Store storeOrderSender(ApiClientOptions options = {});

// Who a waiting sale was made for, as the store's orders carry it: the billing names, e-mail
// and phone (trimmed; empty where unknown) of the customer record kept with the sale, else of
// the cached customer whose id the sale sent; and the signed-in cashier's e-mail, which the
// store puts on an order made for no customer.
struct SaleCustomer {
  std::string firstName, lastName, email, phone;
  std::string cashierEmail;
};
SaleCustomer saleCustomerOf(const OfflineOrderModel& waiting, const std::vector<CustomersData>& cached,
                            std::string cashierEmail);

// Whether a store order is the waiting order as the till sent it: same products (id,
// quantity), note, payment mode and amount tendered; the customer's billing names, e-mail
// and phone and no others (a sale for a customer the till knows nothing of matches only an
// order that carries no customer's details); and made no earlier than ten minutes before the
// send's attempt, to the minute when the store's date has a time of day, else by the calendar
// day. The store's total is not compared (its tax and rounding are its own).
bool isSameSale(const OrdersData& storeOrder, const OfflineOrderModel& waiting, const SaleCustomer& customer);

// isSameSale for one waiting order against many store orders: its lines are read once.
class SameSale {
 public:
  SameSale(OfflineOrderModel waiting, SaleCustomer customer);
  bool operator()(const OrdersData& storeOrder) const;

 private:
  using Line = std::pair<std::string, std::int64_t>;  // product id, quantity
  OfflineOrderModel waiting_;
  SaleCustomer customer_;
  std::vector<Line> lines_;  // sorted
};

// The highest of the ids that is where the store's ids are: ids of 2^53 and above, and one far
// above the next lower one, are outliers and left out; 0 when none is left.
std::int64_t plausibleHighestId(std::vector<std::int64_t> ids);

// ---- The stored list's raw form (used by the queue; open for its tests and benchmark).

// The elements of the stored value under "/get_offline_orders": none when it is absent or
// null. Fails with StoredDataError (not a text, not a list) or JsonTextError (not JSON).
std::vector<OfflineOrderQueue::Entry> readOfflineEntries();
// The JSON text of the list: "[" + the element texts joined by "," + "]".
std::string offlineEntriesText(const std::vector<OfflineOrderQueue::Entry>& entries);

}  // namespace till
