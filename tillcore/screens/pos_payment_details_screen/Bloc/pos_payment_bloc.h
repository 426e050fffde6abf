#pragma once
// PosPaymentBloc: the payment controller. One per payment screen (its route makes it) and one
// app-wide, which only loads the payment methods for the dashboard. It loads the cart, the
// default customer and the methods, and turns an order input into a sale: online through
// "create-order", offline into the offline order queue. It writes the sale's "Total" and
// builds the order input itself. Events are handled as they arrive, except that an order is
// ignored while one is being created.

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
  // A controller that took a sale's "Total" leaves a fresh breakdown behind (the payment
  // screen closed).
  ~PosPaymentBloc() override;

  // True from a CreateOrderModel until its final state.
  bool creatingOrder() const { return creating_; }

 protected:
  Task<> handle(PosPaymentScreenEvents event) override { return mapPaymentEvents(std::move(event)); }

 private:
  Task<> mapPaymentEvents(PosPaymentScreenEvents event);
  Task<> fetchCart();
  Task<> fetchCustomer();
  Task<> fetchPaymentMethods();
  // The sale, from the given input or (none) from the stored cart with the method.
  Task<> createOrder(std::optional<CreateOrderInputModel> input, std::optional<PaymentData> method);
  // The stored cart: regular, then custom lines.
  Task<PosPaymentScreenStates> placeOnline(CreateOrderInputModel input);
  Task<PosPaymentScreenStates> placeOffline(CreateOrderInputModel input);
  // After a sale: the coupon, the discount and the pending order note cleared (the cart was
  // emptied with the sale's own write).
  static void endSale();
  // The total of the payment breakdown, kept with a waiting order to find it on the store.
  static std::optional<std::string> saleTotal();

  std::shared_ptr<PosPaymentRepository> repository_;
  bool creating_ = false;
  bool tookTotal_ = false;
};

}  // namespace till
