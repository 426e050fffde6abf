/*
 * Runs an order's status change and e-mail requests and reports their progress as states. Both
 * emit a loading state, await the repository through settle, and emit one closing state: the
 * exception's text, success, or a fixed message when the request returns false. The statusChange
 * flag tells a listener which operation a loading or error state belongs to.
 */
#include "screens/pos_order_detail_screen/Bloc/pos_order_details_bloc.h"

#include "platform/exception_message.h"
#include "platform/state/overloaded.h"

namespace till {
namespace {

std::string errorText(const std::exception_ptr& e) {
  return "Error: " + exceptionMessage(e, "unknown error");
}

}  // namespace

Task<> PosOrderDetailsBloc::mapOrderDetailsScreenEvents(PosOrderDetailsEvents event) {
  // The handlers move their data out of event, which lives in this coroutine until the awaited one
  // ends.
  co_await std::visit(overloaded{
                          [this](PosOrderStatusChanged& status) { return changeStatus(std::move(status)); },
                          [this](PosOrderEmailEvent& email) { return sendEmail(std::move(email.order)); },
                      },
                      event);
}

Task<> PosOrderDetailsBloc::changeStatus(PosOrderStatusChanged event) {
  // With no known previous status, or an unchanged one, nothing is sent and no state is emitted.
  if (event.previousKey.empty() || event.previousKey == event.newKey) co_return;
  emit(PosOrderDetailLoading{true, kStatusUpdating});
  // Held in a local so that the repository lives until the awaited request has ended.
  std::unique_ptr<PosOrderListRepo> repository = makeRepository_();
  auto [changed, failure] = co_await settle(repository->changeOrderStatus(event.orderId, event.newKey));
  // Tested first, because the result may be dereferenced only when there was no failure.
  if (failure) {
    emit(PosOrderDetailError{errorText(failure), true});
  } else if (*changed) {
    emit(PosOrderStatusState{event.newKey});
  } else {
    emit(PosOrderDetailError{kStatusUpdateFailed, true});
  }
}

Task<> PosOrderDetailsBloc::sendEmail(OrdersData order) {
  emit(PosOrderDetailLoading{false, kSendingOrderEmail});
  std::unique_ptr<PosOrderListRepo> repository = makeRepository_();
  auto [sent, failure] = co_await settle(repository->sendOrderEmail(std::move(order)));
  if (failure) {
    emit(PosOrderDetailError{errorText(failure), false});
  } else if (*sent) {
    emit(PosOrderEmailSendSuccess{});
  } else {
    emit(PosOrderDetailError{kEmailRequestFailed, false});
  }
}

}  // namespace till
