#pragma once
// ResendRun: one resend of the offline order queue, in named steps, each on the queue's serial
// queue (no request to the store runs on it):
//   snapshot     the readable orders waiting when the run starts (a long list is decoded on a
//                worker);
//   read         one pass over the store's orders for the marked ones (their sends may have
//                reached it), page by page;
//   reconcile    a marked order found on the store: claimed, taken off, not sent again;
//   mark         the send's mark (with the next unmarked orders') durable before it goes out;
//   send         the order input sent; a created answer is claimed, anything else stops the run;
//   finish       the list written once as it is now; the marks of orders this run marked and
//                never sent are taken off again.
// Each step logs its name and the zephId it works on (the developer log); a failing step
// says so on the console, with the key. The durability rules are the queue's
// (Database/offline_order_queue.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Database/offline_order_queue.h"

namespace till {

class ResendRun {
 public:
  ResendRun(OfflineOrderQueue& queue, OfflineResendStore store);

  // As OfflineOrderQueue::resend.
  Task<bool> run();

  // A marked waiting order being looked for on the store, with the ids of the unclaimed store
  // orders that are that sale, oldest first.
  struct Sought {
    std::uint64_t serial = 0;
    OfflineOrderModel record;
    std::int64_t bound = 0;  // only store orders above it can be this send's
    std::vector<std::int64_t> candidates;
  };

 private:
  enum class Found { no, yes, failed };

  Task<bool> snapshot();
  // The order's record as the list holds it now; nothing when it left, or an online send of it runs.
  Task<std::optional<OfflineOrderModel>> current(std::uint64_t serial, bool& failed);
  Task<bool> readStoreOrders();
  Task<Found> reconcile(std::uint64_t serial, const OfflineOrderModel& record);
  Task<bool> mark(std::size_t index, OfflineOrderModel& record);
  Task<bool> syncClaims();
  // True when the run goes on to the next order.
  Task<bool> send(std::uint64_t serial, const OfflineOrderModel& record, bool newMark);
  Task<bool> finish();

  // Runs `body` behind the queue's other steps, logged by its name and key; when it fails, a
  // console line of `failure` and the failure's message, and false.
  Task<bool> step(std::string_view name, const std::string& zephId, std::function<Task<void>()> body,
                  std::string failure);
  void tellChanges(bool force);
  bool inFlight(const std::optional<std::string>& zephId) const;

  OfflineOrderQueue& queue_;
  OfflineResendStore store_;
  std::vector<std::uint64_t> serials_;
  std::vector<Sought> sought_;
  std::unordered_map<std::uint64_t, std::size_t> soughtAt_;
  std::unordered_set<std::int64_t> claimedIds_;
  // Orders this run marked in one write with an earlier one and has not sent yet: their marks
  // go again when the run stops before them (they never went out).
  std::unordered_set<std::uint64_t> preMarked_;
  // What this till knows of the store's ids: read once, then raised by the ids it claims.
  std::int64_t known_ = 0;
  std::int64_t listedHighest_ = 0;
  std::int64_t lastChange_ = 0;
  bool complete_ = true;  // every stored element was readable
  bool searched_ = false;
  bool changed_ = false;
  bool unsynced_ = false;  // a claim written and not yet synced
};

}  // namespace till
