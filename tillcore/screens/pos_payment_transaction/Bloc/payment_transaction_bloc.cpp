/*
 * Turns the tendering screen's events into repository reads or writes to the sale in GlobalData,
 * and answers with states, except for a confirmed remark, which emits none. fetchCart also keeps
 * the lines in lines_, from which applyTender computes its figures; until a cart read has
 * succeeded those figures rest on an empty list.
 */
#include "screens/pos_payment_transaction/Bloc/payment_transaction_bloc.h"

#include <string>

#include "Database/global_data.h"
#include "platform/state/overloaded.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

namespace till {

Task<> PaymentTransactionBloc::onEventMapping(PaymentTransactionEvents event) {
  namespace events = payment_transaction;
  co_await std::visit(overloaded{
                          [this](events::ApplyTenderEvent& tender) { return applyTender(std::move(tender)); },
                          [](events::ConfirmTenderEvent& confirmed) {
                            // Done while the visit runs, before any task is awaited, so the note
                            // is in place without a suspension.
                            GlobalData::data().pendingOrderNote = std::move(confirmed.note);
                            return ready();
                          },
                          [this](events::FetchDefaultCustomerEvent&) { return fetchDefaultCustomer(); },
                          [this](events::FetchCartDetailsEvents&) { return fetchCart(); },
                      },
                      event);
}

Task<> PaymentTransactionBloc::fetchDefaultCustomer() {
  try {
    std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
    emit(FetchCustomerState{std::move(customer)});
  } catch (const std::exception&) {
    emit(TransactionErrorState{"Cannot fetch default customer."});
  }
}

Task<> PaymentTransactionBloc::fetchCart() {
  try {
    std::vector<CartModel> lines = co_await repository_->getCartLines();
    // Copied, since the state below takes the vector itself.
    lines_ = lines;
    PaymentFigures figures = paymentFigures(lines_);
    emit(FetchCartDetailsState{std::move(lines), figures});
  } catch (const std::exception& e) {
    emit(TransactionErrorState{e.what()});
  }
}

Task<> PaymentTransactionBloc::applyTender(payment_transaction::ApplyTenderEvent tender) {
  if (!tender.now) co_await delay(kTenderApplyWait);
  // The amount is written first, so that the figures emitted next include it.
  applyTenderedAmount(tender.methods, tender.text);
  emit(TenderAppliedState{paymentFigures(lines_), !tender.now});
}

}  // namespace till
