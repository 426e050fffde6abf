#pragma once
// PosOrderDetailsBloc: the two server operations of an order's details page, a status change
// and the order e-mail, each as a loading state and then its answer. One per opened page;
// a new repository for each event.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Models/order_model/order_model.h"
#include "platform/state/bloc.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_repo.h"

namespace till {

struct PosOrderStatusChanged {
  std::int64_t orderId = -1;
  std::string newKey;
  std::string previousKey;  // the key the page remembers; empty when none matched
};
struct PosOrderEmailEvent {
  OrdersData order;
};
using PosOrderDetailsEvents = std::variant<PosOrderStatusChanged, PosOrderEmailEvent>;

struct PosOrderDetailsInitialState {};
struct PosOrderDetailLoading {
  bool statusChange = false;
  std::string message;
};
struct PosOrderDetailError {
  std::string message;
  bool statusChange = false;
};
struct PosOrderStatusState {
  std::string newKey;
};
struct PosOrderEmailSendSuccess {};
using PosOrderDetailsStates =
    std::variant<PosOrderDetailsInitialState, PosOrderDetailLoading, PosOrderDetailError, PosOrderStatusState,
                 PosOrderEmailSendSuccess>;

inline constexpr const char* kStatusUpdating = "order status updating...";
inline constexpr const char* kStatusUpdateFailed = "order status update request failed!";
inline constexpr const char* kSendingOrderEmail = "Sending order email...";
inline constexpr const char* kEmailRequestFailed = "Email request failed!";

class PosOrderDetailsBloc : public Bloc<PosOrderDetailsEvents, PosOrderDetailsStates> {
 public:
  using RepositoryFactory = std::function<std::unique_ptr<PosOrderListRepo>()>;
  explicit PosOrderDetailsBloc(RepositoryFactory makeRepository =
                                   [] { return std::make_unique<PosOrderListRepoMain>(); })
      : Bloc(PosOrderDetailsInitialState{}), makeRepository_(std::move(makeRepository)) {}

 protected:
  Task<> handle(PosOrderDetailsEvents event) override {
    return mapOrderDetailsScreenEvents(std::move(event));
  }

 private:
  Task<> mapOrderDetailsScreenEvents(PosOrderDetailsEvents event);
  Task<> changeStatus(PosOrderStatusChanged event);
  Task<> sendEmail(OrdersData order);

  RepositoryFactory makeRepository_;
};

}  // namespace till
