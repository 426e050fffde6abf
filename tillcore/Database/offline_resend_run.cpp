#include "Database/offline_resend_run.h"

#include <algorithm>

#include "Database/app_storage.h"
#include "Database/offline_queue_state.h"
#include "Database/quarn_database_manager.h"
#include "platform/async/clock.h"
#include "platform/async/worker.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace till {
namespace {

// Unmarked waiting orders marked in one write before a resend sends them.
constexpr std::size_t kMarksPerWrite = 64;
// During a resend, the changes stream is told at most this often (and at the end).
constexpr std::int64_t kResendChangeEveryMs = 250;
// Pages of the store's orders searched for an order whose earlier send may have reached it. A
// search that ends here without reaching the marks' ids cannot tell, and sends nothing.
constexpr std::int64_t kReconcilePages = 100;

using Sought = ResendRun::Sought;

// One pass over the store's orders, page by page: each page is searched as it comes and
// dropped, so no more than one page is held. Pages are newest first or oldest first (told by
// the first page). Newest first, the pass ends at a page whose ids are all at or below the
// lowest bound; oldest first, or when the bound is not where the store's ids are, at the end
// of the list. An order without a readable id is skipped.
class StoreSearch {
 public:
  StoreSearch(std::vector<Sought>& sought, std::unordered_set<std::int64_t> claimed,
              const std::vector<CustomersData>& customers, const std::string& cashierEmail)
      : sought_(sought), claimed_(std::move(claimed)) {
    for (const Sought& s : sought_)
      matchers_.emplace_back(s.record, saleCustomerOf(s.record, customers, cashierEmail));
  }

  // True when the pass reached back past every bound; false (with a console line) when a
  // page could not be read or kReconcilePages pages did not reach it.
  Task<bool> run(OfflineResendStore& store) {
    bool reached = false;
    try {
      for (std::int64_t page = 0; page < kReconcilePages && !reached; ++page) {
        std::vector<OrdersData> orders = co_await store.readOrders(page);
        reached = take(orders, page == 0);
        Task<void> dropped = drop(std::move(orders));
        co_await dropped;
      }
    } catch (const std::exception& e) {
      consoleLine(std::string("The store's orders could not be read to check earlier sends: ") + e.what());
      co_return false;
    }
    if (!reached) {
      consoleLine("The store's orders were not searched back to the earlier sends (" +
                  std::to_string(kReconcilePages) + " pages); the orders wait");
      co_return false;
    }
    for (Sought& s : sought_) {
      std::erase_if(s.candidates, [&](std::int64_t id) { return id <= s.bound; });
      std::sort(s.candidates.begin(), s.candidates.end());
    }
    co_return true;
  }

  // The highest id where the store's ids are, of what the pass read.
  std::int64_t listedHighest() const { return plausibleHighestId(top_); }

 private:
  // Searches one page; true when the pass ends with it.
  bool take(const std::vector<OrdersData>& orders, bool first) {
    std::vector<std::int64_t> ids;
    for (const OrdersData& order : orders) {
      const std::int64_t id = offline_queue::storeId(order).value_or(0);
      if (id <= 0) continue;  // no id to claim it by
      ids.push_back(id);
      if (claimed_.contains(id)) continue;
      for (std::size_t i = 0; i < sought_.size(); ++i)
        if (matchers_[i](order)) sought_[i].candidates.push_back(id);
    }
    keepTop(ids);
    if (orders.empty()) return true;
    if (first) {
      oldestFirst_ = ids.size() >= 2 && ids.front() < ids.back();
      // A mark far above what the store lists (an outlying id the till once knew) bounds
      // nothing: the pass then goes to the end of the list.
      const std::int64_t highest = listedHighest();
      for (Sought& s : sought_)
        if (s.bound >= offline_queue::kImplausibleOrderId ||
            (highest > 0 && s.bound > highest + offline_queue::kOutlierGap))
          s.bound = 0;
    }
    if (oldestFirst_ || ids.empty()) return false;
    std::int64_t lowest = sought_.empty() ? 0 : sought_.front().bound;
    for (const Sought& s : sought_) lowest = std::min(lowest, s.bound);
    return lowest > 0 && *std::max_element(ids.begin(), ids.end()) <= lowest;
  }
  // A large page is freed on a worker: its many records take the loop more than a frame to free.
  static Task<void> drop(std::vector<OrdersData> orders) {
    constexpr std::size_t kFreedOnTheLoop = 256;
    if (orders.size() <= kFreedOnTheLoop) co_return;
    auto held = std::make_shared<std::vector<OrdersData>>(std::move(orders));
    Task<bool> freed = onWorker<bool>([held] {
      held->clear();
      held->shrink_to_fit();
      return true;
    });
    co_await freed;
  }
  void keepTop(const std::vector<std::int64_t>& ids) {
    constexpr std::size_t kKept = 16;
    top_.insert(top_.end(), ids.begin(), ids.end());
    std::sort(top_.begin(), top_.end(), std::greater<>());
    top_.erase(std::unique(top_.begin(), top_.end()), top_.end());
    if (top_.size() > kKept) top_.resize(kKept);
  }

  std::vector<Sought>& sought_;
  std::vector<SameSale> matchers_;  // one for each sought order
  std::unordered_set<std::int64_t> claimed_;
  std::vector<std::int64_t> top_;
  bool oldestFirst_ = false;
};

}  // namespace

ResendRun::ResendRun(OfflineOrderQueue& queue, OfflineResendStore store)
    : queue_(queue), store_(std::move(store)) {}

Task<bool> ResendRun::step(std::string_view name, const std::string& zephId, std::function<Task<void>()> body,
                           std::string failure) {
  developerLog("Offline resend: " + std::string(name) + (zephId.empty() ? "" : " " + zephId));
  try {
    Task<void> ran = queue_.guard_.run(std::move(body));
    co_await ran;
  } catch (const std::exception& e) {
    consoleLine(failure + e.what());
    co_return false;
  }
  co_return true;
}

void ResendRun::tellChanges(bool force) {
  if (!queue_.state_) return;
  if (!force && clock().nowMs() - lastChange_ < kResendChangeEveryMs) return;
  lastChange_ = clock().nowMs();
  queue_.changes_.add(queue_.state_->readableCount());
}

bool ResendRun::inFlight(const std::optional<std::string>& zephId) const {
  return zephId &&
         std::find(queue_.inFlight_.begin(), queue_.inFlight_.end(), *zephId) != queue_.inFlight_.end();
}

Task<bool> ResendRun::run() {
  Task<bool> taken = snapshot();
  if (!co_await taken) co_return false;
  lastChange_ = clock().nowMs();
  known_ = co_await queue_.highestKnownOrderId();

  bool stopped = false;
  for (std::size_t index = 0; index < serials_.size() && !stopped; ++index) {
    const std::uint64_t serial = serials_[index];
    bool failed = false;
    Task<std::optional<OfflineOrderModel>> looked = current(serial, failed);
    std::optional<OfflineOrderModel> record = co_await looked;
    if (failed) {
      stopped = true;
      break;
    }
    if (!record) continue;  // the list was replaced meanwhile, or an online send of it runs
    if (record->sendAttempt && !preMarked_.contains(serial)) {
      // A marked order is first looked for on the store: one pass for every marked order.
      if (!searched_) {
        Task<bool> read = readStoreOrders();
        if (!co_await read) {
          stopped = true;
          break;
        }
      }
      Task<Found> reconciled = reconcile(serial, *record);
      const Found found = co_await reconciled;
      if (found == Found::failed) {
        stopped = true;
        break;
      }
      if (found == Found::yes) continue;
    }
    const bool newMark = preMarked_.contains(serial) || !record->sendAttempt;
    if (!record->sendAttempt) {
      Task<bool> marked = mark(index, *record);
      if (!co_await marked) {
        stopped = true;
        break;
      }
    }
    Task<bool> synced = syncClaims();
    if (!co_await synced) {
      stopped = true;
      break;
    }
    Task<bool> sent = send(serial, *record, newMark);
    stopped = !co_await sent;
  }
  Task<bool> finished = finish();
  const bool written = co_await finished;
  if (changed_ || !written) tellChanges(true);
  co_return complete_ && !stopped && written;
}

Task<bool> ResendRun::snapshot() {
  auto body = [this]() -> Task<void> {
    Task<offline_queue::StatePtr> loaded = offline_queue::loadStateOffLoop(queue_.state_);
    auto state = co_await loaded;
    queue_.state_ = state;
    for (const auto& [serial, item] : state->items) {
      if (!item.entry.record) {
        complete_ = false;
        continue;
      }
      serials_.push_back(serial);
      if (const auto& mark = item.entry.record->sendAttempt) {
        soughtAt_[serial] = sought_.size();
        sought_.push_back(Sought{serial, *item.entry.record, mark->knownOrderId, {}});
      }
    }
    for (const OfflineOrderQueue::Claim& c : state->claims) claimedIds_.insert(c.id);
  };
  Task<bool> ran = step("snapshot", "", body, "The offline orders could not be read for the resend: ");
  const bool ok = co_await ran;
  if (ok)
    developerLog("Offline resend: " + std::to_string(serials_.size()) + " orders, " +
                 std::to_string(sought_.size()) + " marked");
  co_return ok;
}

Task<std::optional<OfflineOrderModel>> ResendRun::current(std::uint64_t serial, bool& failed) {
  std::optional<OfflineOrderModel> record;
  auto body = [&]() -> Task<void> {
    auto state = offline_queue::loadState(queue_.state_);
    queue_.state_ = state;
    auto* item = state->find(serial);
    if (item && !inFlight(item->zephId)) record = item->entry.record;
    co_return;
  };
  // Only a failure is said: the step runs for every order.
  try {
    Task<void> ran = queue_.guard_.run(std::function<Task<void>()>(body));
    co_await ran;
  } catch (const std::exception& e) {
    consoleLine(std::string("The offline orders could not be read for the resend: ") + e.what());
    failed = true;
  }
  co_return record;
}

Task<bool> ResendRun::readStoreOrders() {
  developerLog("Offline resend: read the store's orders for " + std::to_string(sought_.size()) +
               " marked orders");
  // Whom the sales were for: a sale kept without its customer's record is told by the cached
  // customer of the id it sent. Unreadable, the till knows no customer's details, and such a
  // sale matches only an order for no customer.
  std::vector<CustomersData> customers;
  try {
    Task<std::vector<CustomersData>> cached = QuarnManager::db().getCustomerList();
    customers = co_await cached;
  } catch (const std::exception& e) {
    consoleLine(std::string("The cached customers could not be read to check earlier sends: ") + e.what());
  }
  std::string cashierEmail;
  try {
    if (std::optional<LoginPageModel> user = appStoragePref().getUserData())
      cashierEmail = user->email.value_or("");
  } catch (const std::exception& e) {
    consoleLine(std::string("The signed-in user could not be read to check earlier sends: ") + e.what());
  }
  StoreSearch search(sought_, claimedIds_, customers, cashierEmail);
  Task<bool> ran = search.run(store_);
  if (!co_await ran) co_return false;
  searched_ = true;
  listedHighest_ = search.listedHighest();
  co_return true;
}

Task<ResendRun::Found> ResendRun::reconcile(std::uint64_t serial, const OfflineOrderModel& record) {
  const std::string zephId = record.zephId.value_or("");
  auto at = soughtAt_.find(serial);
  bool found = false;
  auto body = [&]() -> Task<void> {
    auto state = offline_queue::loadState(queue_.state_);
    queue_.state_ = state;
    if (!state->find(serial) || at == soughtAt_.end()) co_return;
    // The oldest unclaimed one; a later marked order takes the next.
    for (std::int64_t id : sought_[at->second].candidates) {
      if (state->claimed(id)) continue;
      // Named first: GCC 12 destroys a braced temporary inside a co_await twice.
      OfflineOrderQueue::Claim claim{id, record.zephId, std::nullopt};
      co_await offline_queue::commitSent(queue_.state_, serial, std::move(claim), true);
      unsynced_ = true;
      consoleLine("The offline order " + zephId + " was found on the store as order " + std::to_string(id) +
                  "; it is not sent again");
      found = true;
      co_return;
    }
  };
  Task<bool> ran =
      step("reconcile", zephId, body,
           "The offline order " + zephId + " found on the store could not be taken off the list: ");
  if (!co_await ran) co_return Found::failed;
  if (!found) co_return Found::no;
  changed_ = true;
  tellChanges(false);
  co_return Found::yes;
}

// The mark of this send, durable before the order goes out; the next unmarked orders are
// marked in the same write (a mark only makes a later resend look on the store first), so one
// sync covers a run of sends.
Task<bool> ResendRun::mark(std::size_t index, OfflineOrderModel& record) {
  const std::string zephId = record.zephId.value_or("");
  const std::uint64_t serial = serials_[index];
  SendAttempt attempt{clock().nowMs(), plausibleHighestId({known_, listedHighest_})};
  auto body = [&]() -> Task<void> {
    auto state = offline_queue::loadState(queue_.state_);
    queue_.state_ = state;
    auto* item = state->find(serial);
    if (!item) throw StoredDataError("the order left the list");
    std::vector<OfflineOrderQueue::State::Item*> batch{item};
    for (std::size_t next = index + 1; next < serials_.size() && batch.size() < kMarksPerWrite; ++next) {
      auto* later = state->find(serials_[next]);
      if (!later || !later->entry.record || later->entry.record->sendAttempt || inFlight(later->zephId))
        continue;
      batch.push_back(later);
    }
    offline_queue::Write write = offline_queue::markWrite(*state, batch, attempt);
    for (auto* marked : batch) preMarked_.insert(marked->serial);
    Task<void> written = offline_queue::writeState(state, std::move(write), {}, queue_.state_);
    co_await written;
  };
  Task<bool> ran = step("mark", zephId, body,
                        "The send of the offline order " + zephId + " could not be marked; it is not sent: ");
  if (!co_await ran) co_return false;
  record.sendAttempt = attempt;
  unsynced_ = false;  // the marks' write synced the claims before it
  co_return true;
}

// What a claim of the orders before says reaches the disk before the next request goes out
// (a new marks' write has synced it already).
Task<bool> ResendRun::syncClaims() {
  if (!unsynced_) co_return true;
  Task<bool> synced = step(
      "sync", "", []() -> Task<void> { co_await QuarnManager::db().sync(); },
      "The sent offline orders could not be synced; the resend stops: ");
  if (!co_await synced) co_return false;
  unsynced_ = false;
  co_return true;
}

Task<bool> ResendRun::send(std::uint64_t serial, const OfflineOrderModel& record, bool newMark) {
  const std::string zephId = record.zephId.value_or("");
  developerLog("Offline resend: send " + zephId);
  // Only the order input goes out, never the local key.
  CreateOrderOutcome outcome = co_await store_.send(toJsonText(record.offlineOrders->toJson()));
  if (outcome.kind == CreateOrderOutcome::Kind::created) {
    auto body = [&]() -> Task<void> {
      OfflineOrderQueue::Claim claim{outcome.orderId, record.zephId, std::nullopt};
      co_await offline_queue::commitSent(queue_.state_, serial, std::move(claim), true);
      unsynced_ = true;
    };
    // On a failure its mark stays: the next resend finds it on the store instead of sending it again.
    Task<bool> committed = step("claim", zephId, body,
                                "The sent offline order " + zephId + " could not be taken off the list: ");
    if (!co_await committed) co_return false;
    preMarked_.erase(serial);
    known_ = plausibleHighestId({known_, outcome.orderId});
    changed_ = true;
    tellChanges(false);
    co_return true;
  }
  if (outcome.kind == CreateOrderOutcome::Kind::refused ||
      outcome.kind == CreateOrderOutcome::Kind::unreachable) {
    consoleLine(
        "Resending the offline order " + zephId +
        (outcome.kind == CreateOrderOutcome::Kind::refused ? " was refused" : " did not reach the store") +
        ", it and the later ones stay: " + outcome.message);
    // This send cannot have created the order: a mark of this run goes at the end.
    if (!newMark) preMarked_.erase(serial);
  } else {
    preMarked_.erase(serial);  // it may be on the store: its mark stays
    consoleLine("The store did not confirm the offline order " + zephId + " (" + outcome.message +
                "); it stays and is looked for on the store before it is sent again");
  }
  co_return false;
}

// The list once, as it is now: sent orders gone, marks of unconfirmed sends in their elements.
Task<bool> ResendRun::finish() {
  auto body = [this]() -> Task<void> {
    auto state = offline_queue::loadState(queue_.state_);
    queue_.state_ = state;
    for (std::uint64_t serial : preMarked_) {
      auto* item = state->find(serial);
      if (!item || !item->entry.record) continue;
      item->entry.record->sendAttempt.reset();
      item->entry.text = toJsonText(item->entry.record->toJson());
      if (item->zephId) state->marks.erase(*item->zephId);
      state->listStale = true;
    }
    if (!state->listStale && state->marks.empty() && state->markRecords.empty() && !state->attemptsValue &&
        state->appendedClaims == 0) {
      if (unsynced_) co_await QuarnManager::db().sync();
      co_return;
    }
    Task<void> written =
        offline_queue::writeState(state, offline_queue::listWrite(*state), {}, queue_.state_);
    co_await written;
  };
  Task<bool> ran = step("finish", "", body, "The offline orders could not be stored after the resend: ");
  co_return co_await ran;
}

}  // namespace till
