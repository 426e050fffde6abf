#pragma once
// PosCounterBloc: the cash counter's controller, app-wide, alive for the whole run. Each
// event's handling starts when it arrives (mapPosCounterEvent); the data states carry their
// data once, and the counter screen answers each with RefreshCounterEvent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/state/bloc.h"
#include "screens/pos_counter_screen/Bloc/pos_counter_repo.h"

namespace till {

struct RefreshCounterEvent {};
struct FetchCounterDetailsEvent {};
struct FetchTodayOrderEvent {};
struct FetchSaleHistoryEvent {};
struct CloseCounterEvent {
  std::string remark;
};
using PosCounterEvents = std::variant<RefreshCounterEvent, FetchCounterDetailsEvent, FetchTodayOrderEvent,
                                      FetchSaleHistoryEvent, CloseCounterEvent>;

struct PosCounterInitialState {
  bool operator==(const PosCounterInitialState&) const = default;
};
// A close is under way.
struct PosCounterLoading {
  bool operator==(const PosCounterLoading&) const = default;
};
// Redraw with what the screen holds; also the end of a failed close or history read.
struct PosCashCounterCommonState {
  bool operator==(const PosCashCounterCommonState&) const = default;
};
struct PosCashDrawerSuccessState {
  std::optional<CashDrawerModel> drawer;           // none when no counter was opened
  std::optional<PendingDrawerClose> pendingClose;  // a close the store has not confirmed
  bool closed = false;                             // this counter was closed: no second close
  bool operator==(const PosCashDrawerSuccessState&) const = default;
};
struct PosCashDrawerTodayOrderState {
  std::vector<OrdersData> orders;
  std::vector<double> kept;  // per order, what the drawer kept of it (orderTakings)
};
struct PosCashDrawerSaleHistoryState {
  std::vector<DrawerAmount> history;
  bool operator==(const PosCashDrawerSaleHistoryState&) const = default;
};
// The close request was answered (also with an empty answer).
struct PosDrawerClosedSuccess {
  bool operator==(const PosDrawerClosedSuccess&) const = default;
};
// The close went out without a usable answer: it stays pending (then the common state).
struct PosDrawerCloseUnconfirmed {
  PendingDrawerClose pending;
  bool operator==(const PosDrawerCloseUnconfirmed&) const = default;
};
using PosCounterStates =
    std::variant<PosCounterInitialState, PosCounterLoading, PosCashCounterCommonState,
                 PosCashDrawerSuccessState, PosCashDrawerTodayOrderState, PosCashDrawerSaleHistoryState,
                 PosDrawerClosedSuccess, PosDrawerCloseUnconfirmed>;

class PosCounterBloc : public Bloc<PosCounterEvents, PosCounterStates> {
 public:
  explicit PosCounterBloc(std::unique_ptr<PosCounterRepo> repository)
      : Bloc(PosCounterInitialState{}), repository_(std::move(repository)) {}
  // The dashboard's opening-cash prompt: opens the day's counter with the amount; fails as
  // the repository's write does.
  Task<void> openCounter(std::int64_t openingAmount);

 protected:
  Task<> handle(PosCounterEvents event) override { return mapPosCounterEvent(std::move(event)); }

 private:
  // A failed read of the figures or of today's orders emits nothing (the base prints it).
  Task<> mapPosCounterEvent(PosCounterEvents event);
  Task<> fetchDetails();
  Task<> fetchTodayOrders();
  Task<> fetchSaleHistory();
  Task<> closeCounter(std::string remark);

  std::unique_ptr<PosCounterRepo> repository_;
};

}  // namespace till
