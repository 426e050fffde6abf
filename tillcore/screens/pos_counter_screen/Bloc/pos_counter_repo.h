#pragma once
// The cash counter's repository: the day's figures, today's orders and the closed drawers
// from the record store, and the close, which posts the day's drawer record to the server
// and keeps the answer in the history of closed drawers.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Models/drawer_model/drawer_model.h"
#include "Models/order_model/order_model.h"
#include "NetworkManger/api_connection.h"
#include "platform/async/serial_queue.h"
#include "platform/async/task.h"

namespace till {

// A counter close kept before it was sent and not confirmed by the store since: the process
// stopped before the answer, or the answer was lost.
struct PendingDrawerClose {
  std::string remark;
  std::string drawerText;   // the figures as they were sent
  std::int64_t at = 0;      // epoch milliseconds of the send
  bool sameDrawer = false;  // it closed the drawer that is open now
  bool operator==(const PendingDrawerClose&) const = default;
};

// A close whose request went out without a usable answer: the store may have filed it.
class DrawerCloseUnconfirmed : public std::runtime_error {
 public:
  DrawerCloseUnconfirmed(const std::string& what, PendingDrawerClose pending)
      : std::runtime_error(what), pending_(std::move(pending)) {}
  const PendingDrawerClose& pending() const { return pending_; }

 private:
  PendingDrawerClose pending_;
};

// The history record of a pending close that the next opening ends: the figures and remark
// as they were sent, dated the day of the send, marked unconfirmed.
DrawerAmount unconfirmedClose(const PendingDrawerClose& pending);

// The most "get-orders" pages the counter reads for one day.
inline constexpr int kCounterOrderPages = 20;

class PosCounterRepo {
 public:
  virtual ~PosCounterRepo() = default;
  // The open counter with fresh figures from the orders of today; none when no counter was
  // opened.
  virtual Task<std::optional<CashDrawerModel>> getDrawerData() = 0;
  // The orders dated today ("E MMM d, yyyy", English), newest first. Online they are read
  // from the store's pages until a page reaches an earlier day (at most kCounterOrderPages)
  // and kept; offline, or when a page cannot be read, they come from the orders kept and the
  // order list's cached page.
  virtual Task<std::vector<OrdersData>> orderList() = 0;
  // The closed drawers kept locally, oldest first; empty when none are stored.
  virtual Task<std::vector<DrawerAmount>> saleHistory() = 0;
  // Posts the day's drawer with the remark; the server's record (also appended to the
  // history), or none for an empty answer. The close is kept as pending before it is sent
  // and stays so when the store may have filed it without a usable answer
  // (DrawerCloseUnconfirmed); an answer, or a refusal, ends it.
  virtual Task<std::optional<DrawerAmount>> closeCounter(std::string remark) = 0;
  // The pending close, if any.
  virtual Task<std::optional<PendingDrawerClose>> pendingClose() = 0;
  // True when the counter open now (or none, when none is open) was closed with an answer;
  // a new opening ends it.
  virtual Task<bool> counterClosed() = 0;
  // Opens the day's counter: a new drawer with the opening amount and no payments, in one
  // write that also ends the close of the drawer before (a pending close goes into the
  // history as unconfirmed), then the counter status. Fails as the record store's write does
  // (the store has printed why).
  virtual Task<void> openCounter(std::int64_t openingAmount) = 0;
};

class PosCounterRepoMain : public PosCounterRepo {
 public:
  // options: the REST client's (tests shorten the time-outs).
  explicit PosCounterRepoMain(ApiClientOptions options = {}) : options_(std::move(options)) {}
  PosCounterRepoMain(const PosCounterRepoMain&) = delete;
  PosCounterRepoMain& operator=(const PosCounterRepoMain&) = delete;

  Task<std::optional<CashDrawerModel>> getDrawerData() override;
  Task<std::vector<OrdersData>> orderList() override;
  Task<std::vector<DrawerAmount>> saleHistory() override;
  // Fails before sending when the stored user id is no integer. The requests of overlapping
  // closes may overlap; their history appends run one at a time, in the order the answers
  // arrive, so every answered close stays in the history. An unreadable stored history is
  // never overwritten: the close then fails.
  //
  // The repository must outlive the closes it runs (it belongs to the app-wide controller).
  Task<std::optional<DrawerAmount>> closeCounter(std::string remark) override;
  Task<std::optional<PendingDrawerClose>> pendingClose() override;
  Task<bool> counterClosed() override;
  Task<void> openCounter(std::int64_t openingAmount) override;

 private:
  // Today's orders from the store's pages, kept for an offline read; none when a page could
  // not be read.
  Task<std::optional<std::vector<OrdersData>>> storeDayOrders(const std::string& today);
  // Today's orders among those kept and the order list's cached page.
  Task<std::vector<OrdersData>> keptDayOrders(const std::string& today);

  ApiClientOptions options_;
  KeyedSerialQueue historyQueues_;
};

}  // namespace till
