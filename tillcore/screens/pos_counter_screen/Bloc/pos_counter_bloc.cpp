/*
 * Each event is dispatched to a handler that awaits the repository and emits the outcome as
 * states, so repository errors are either turned into a state here or left to the base. Reads emit
 * once, at their end; a close emits a loading state first and then a state that ends it. No
 * figures are cached between events: every fetch reads the repository again.
 */
#include "screens/pos_counter_screen/Bloc/pos_counter_bloc.h"

#include <exception>
#include <stdexcept>

#include "Database/drawer_figures.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/state/overloaded.h"

namespace till {

Task<> PosCounterBloc::mapPosCounterEvent(PosCounterEvents event) {
  // std::visit needs one return type from every branch, so the refresh, which has nothing to wait
  // for, emits at once and returns a finished task. The event is this coroutine's own parameter
  // and therefore outlives the awaited handler.
  co_await std::visit(overloaded{
                          [this](RefreshCounterEvent&) {
                            emit(PosCashCounterCommonState{});
                            return ready();
                          },
                          [this](FetchCounterDetailsEvent&) { return fetchDetails(); },
                          [this](FetchTodayOrderEvent&) { return fetchTodayOrders(); },
                          [this](FetchSaleHistoryEvent&) { return fetchSaleHistory(); },
                          [this](CloseCounterEvent& e) { return closeCounter(std::move(e.remark)); },
                      },
                      event);
}

Task<> PosCounterBloc::fetchDetails() {
  // Awaited into locals: GCC 12 destroys a braced temporary of a co_await's full
  // expression twice.
  std::optional<CashDrawerModel> drawer = co_await repository_->getDrawerData();
  std::optional<PendingDrawerClose> pending = co_await repository_->pendingClose();
  const bool closed = co_await repository_->counterClosed();
  // Reached only when all three reads succeeded, so the screen never gets a drawer without its
  // closing status.
  emit(PosCashDrawerSuccessState{std::move(drawer), std::move(pending), closed});
}

Task<> PosCounterBloc::fetchTodayOrders() {
  std::vector<OrdersData> orders = co_await repository_->orderList();
  const CurrencyFormat format = storedCurrencyFormat();
  // Runs parallel to orders: both the try and the catch push exactly one value, so kept[i] belongs
  // to orders[i], which the list view relies on.
  std::vector<double> kept;
  for (const OrdersData& order : orders) {
    try {
      kept.push_back(
          orderTakings(order, format.decimalSep.value_or("."), format.thousandSep.value_or(",")).kept());
    } catch (const std::invalid_argument& e) {
      // An order whose total is no number shows what it tendered.
      consoleLine(std::string("An order of today has no figures: ") + e.what());
      kept.push_back(order.tendered.isNull() ? 0.0 : parseDecimal(order.tendered.textForm()).value_or(0));
    }
  }
  emit(PosCashDrawerTodayOrderState{std::move(orders), std::move(kept)});
}

Task<> PosCounterBloc::fetchSaleHistory() {
  // Stays empty only when the read failed; a history without entries is still a value and is
  // emitted as such.
  std::optional<std::vector<DrawerAmount>> history;
  try {
    history = co_await repository_->saleHistory();
  } catch (const std::exception&) {
    // The record-store façade has printed what it could not read.
  }
  if (history) {
    emit(PosCashDrawerSaleHistoryState{std::move(*history)});
  } else {
    emit(PosCashCounterCommonState{});
  }
}

Task<> PosCounterBloc::closeCounter(std::string remark) {
  emit(PosCounterLoading{});
  // The flags carry the outcome past the handlers. DrawerCloseUnconfirmed derives from
  // std::runtime_error, so its handler must come before the one for std::exception, or the pending
  // close would be lost.
  bool closed = false;
  std::optional<PendingDrawerClose> unconfirmed;
  try {
    co_await repository_->closeCounter(remark);
    closed = true;
  } catch (const DrawerCloseUnconfirmed& e) {
    consoleLine(std::string("The store did not confirm the counter close: ") + e.what());
    unconfirmed = e.pending();
  } catch (const std::exception& e) {
    consoleLine(std::string("Closing the counter failed: ") + e.what());
  }
  if (closed) {
    emit(PosDrawerClosedSuccess{});
  } else {
    // The order matters: the common state comes last and ends the loading state after both kinds
    // of failure.
    if (unconfirmed) emit(PosDrawerCloseUnconfirmed{std::move(*unconfirmed)});
    emit(PosCashCounterCommonState{});
  }
}

// Bypasses the events and emits no state; the caller awaits the write and receives its exception.
Task<void> PosCounterBloc::openCounter(std::int64_t openingAmount) {
  co_await repository_->openCounter(openingAmount);
}

}  // namespace till
