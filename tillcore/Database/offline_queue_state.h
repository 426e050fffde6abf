#pragma once
// Internal to the offline order queue and its resend run: the decoded stored state, and the
// writes that keep it and the box in step. What the queue stores, beside the list:
//   "/claimed_order_ids"          the claims as last compacted: a JSON list of {"id", "zephId",
//                                 "at"}, oldest first (the form older versions wrote for every
//                                 claim);
//   "/claimed_order_id <n>"       one claim each (the same object), n = 1, 2, ..., appended since;
//                                 compacted into the list at the next write of the offline list,
//                                 or when kClaimsKept of them are appended;
//   "/offline_send_attempt <key>" the mark of one order's send, until the list carries it;
//   "/offline_send_attempts"      the marks as older versions wrote them (one map): read, folded
//                                 into the list and cleared at its next write.
// So a mark or a claim is a small write of its own, whatever the number of orders.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Database/offline_order_queue.h"

namespace till {

struct OfflineOrderQueue::State {
  struct Item {
    Entry entry;
    std::optional<std::string> zephId;
    std::uint64_t serial = 0;
  };
  // What it was read from: valid while the box holds these very values.
  const void* box = nullptr;
  std::shared_ptr<const QuarnValue> listValue, claimsValue, attemptsValue, lastClaimValue;
  // By serial, which is the list's order.
  std::map<std::uint64_t, Item> items;
  // The compacted claims, then the appended ones.
  std::vector<Claim> claims;
  std::unordered_set<std::int64_t> claimedIds;
  std::size_t appendedClaims = 0;
  // Marks stored beside the list (records of their own, or the old map), by zephId; they
  // are folded into their items too.
  std::unordered_map<std::string, SendAttempt> marks;
  // The zephIds whose mark records are stored (deleted when the list carries them).
  std::unordered_set<std::string> markRecords;
  // The stored list differs from the items (a mark folded in, a claimed order dropped).
  bool listStale = false;
  std::uint64_t nextSerial = 1;

  bool claimed(std::int64_t id) const { return claimedIds.contains(id); }
  Item* find(std::uint64_t serial);
  std::vector<OfflineOrderModel> readable() const;
  std::size_t readableCount() const;
  std::string listText() const;
  void setMark(Item& item, const SendAttempt& mark);
  // A key the till has never known: not listed, marked or claimed. The larger of now and the
  // largest known key + 1, so a clock stepped back or two sales in one millisecond still
  // give distinct keys (a claimed key reused would drop the new order as sent).
  std::string uniqueZephId(std::int64_t nowMs) const;
  // Adds the claim in memory (the write is the caller's).
  void addClaim(Claim claim);
};

namespace offline_queue {

using StatePtr = std::shared_ptr<OfflineOrderQueue::State>;

// Store order ids from here up are no bound (beyond what a JSON number holds exactly).
inline constexpr std::int64_t kImplausibleOrderId = std::int64_t{1} << 53;
// An id more than this above the next lower known one is taken as an outlier.
inline constexpr std::int64_t kOutlierGap = 1'000'000;

// One write of the queue's keys: values put, then keys deleted, in one batch.
struct Write {
  std::vector<std::pair<std::string, QuarnValue>> values;
  std::vector<std::string> removed;
};

// The state for what the box holds now: the one kept when the box still holds what it was
// read from, else read anew (marks of earlier sends folded in, orders already claimed dropped).
StatePtr loadState(StatePtr kept);
// The same; a list over a few hundred kilobytes is decoded on a worker, so the loop turns on.
Task<StatePtr> loadStateOffLoop(StatePtr kept);

// Where the values of `also` go in the write. The box loads a write cut short as none of it;
// a reader that does not know its batches would keep a leading run, so what may survive alone
// goes first: the emptied cart before the order that takes its lines (a cart never holds a
// kept sale), and the order's removal before the cart that gets its lines back.
enum class AlsoGoes { after, first };

// Writes (under `also.holding` when given, with its values) and keeps the state's notion of
// what the box holds; after a failure `kept` is dropped, so the next step reads what the box
// kept. With `syncLater` the write is not waited onto the disk: the caller syncs before
// anything that depends on it (the next request).
Task<void> writeState(StatePtr state, Write write, OfflineOrderQueue::AlsoWrite also, StatePtr& kept,
                      bool syncLater = false, AlsoGoes place = AlsoGoes::after);

// The list as the items hold it: the marks beside it cleared (the list carries them now) and
// the claims compacted (also when `claimAdded` to the state without a write of its own).
Write listWrite(OfflineOrderQueue::State& state, bool claimAdded = false);
// The claim added to the state and its write: one appended record, or the compacted claims
// when enough were appended.
Write claimWrite(OfflineOrderQueue::State& state, OfflineOrderQueue::Claim claim);
// The mark set on the items and its write: a record of each marked order (an order without a
// key has none: the list then carries the marks).
Write markWrite(OfflineOrderQueue::State& state, const std::vector<OfflineOrderQueue::State::Item*>& items,
                const SendAttempt& mark);

// A waiting order sent or found on the store: its store id claimed with its key (and its
// mark's time: the claim stands for the mark, whose record goes in the same write) and the
// order taken off the items. The list follows at the next list write.
Task<void> commitSent(StatePtr& kept, std::uint64_t serial, OfflineOrderQueue::Claim claim, bool syncLater);

// The store's id of an order ("id", else "order_id").
std::optional<std::int64_t> storeId(const OrdersData& order);

}  // namespace offline_queue
}  // namespace till
