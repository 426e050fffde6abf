#pragma once
// PosPaymentBloc: the payment controller. One per payment screen (its route makes it) and one
// app-wide, which only loads the payment methods for the dashboard. It loads the cart, the
// default customer and the methods, and turns an order input into a sale: online through
// "create-order", offline into the offline order queue. Events are handled as they arrive,
// except that an order input is ignored while one is being created.

#include <memory>

#include "platform/state/bloc.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_events.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_repository.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_states.h"

namespace till {

class PosPaymentBloc : public Bloc<PosPaymentScreenEvents, PosPaymentScreenStates> {
 public:
  explicit PosPaymentBloc(std::shared_ptr<PosPaymentRepository> repository)
      : Bloc(PaymentInitialState{}), repository_(std::move(repository)) {}

  // True from a CreateOrderModel until its final state.
  bool creatingOrder() const { return creating_; }

 protected:
  Task<> handle(PosPaymentScreenEvents event) override { return mapPaymentEvents(std::move(event)); }

 private:
  Task<> mapPaymentEvents(PosPaymentScreenEvents event);
  Task<> fetchCart();
  Task<> fetchCustomer();
  Task<> fetchPaymentMethods();
  Task<> createOrder(CreateOrderInputModel input);
  // The discount in force still fits the stored cart (regular and custom lines), read now.
  Task<bool> discountFitsStoredCart();
  Task<PosPaymentScreenStates> placeOnline(CreateOrderInputModel input);
  Task<PosPaymentScreenStates> placeOffline(CreateOrderInputModel input);
  // After a sale: the coupon, the discount and the pending order note cleared (the cart was
  // emptied with the sale's own write).
  static void endSale();
  // The total of the payment breakdown, kept with a waiting order to find it on the store.
  static std::optional<std::string> saleTotal();

  std::shared_ptr<PosPaymentRepository> repository_;
  bool creating_ = false;
};

// The two methods offered when none is stored: cash ("0"), then card ("-1").
std::vector<PaymentData> fixedPaymentMethods();

}  // namespace till
