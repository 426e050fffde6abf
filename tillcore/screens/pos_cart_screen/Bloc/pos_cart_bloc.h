#pragma once
// PosCartScreenBloc: the cart page's controller, one per opening of the page. It loads the
// stored lines and the default customer, stores custom products, holds the cart on the
// server, checks coupons and clears the cart. It alone writes the sale's coupon and discount.
// Events are handled as they arrive.

#include <memory>

#include "platform/state/bloc.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_events.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_repo.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_states.h"

namespace till {

class PosCartScreenBloc : public Bloc<PosCartScreenEvents, PosCartScreenStates> {
 public:
  explicit PosCartScreenBloc(std::shared_ptr<PosCartScreenRepository> repository)
      : Bloc(PosCartScreenInitialState{}), repository_(std::move(repository)) {}

 protected:
  Task<> handle(PosCartScreenEvents event) override { return onCartScreenEventMapping(std::move(event)); }

 private:
  Task<> onCartScreenEventMapping(PosCartScreenEvents event);
  Task<> fetchCart();
  Task<> fetchDefaultCustomer();
  Task<> addCustomProduct(CartModel line);
  Task<> holdCart(std::string note);
  Task<> verifyCoupon(std::string code);
  Task<> clearCart();
  // A discount that fits the stored cart becomes the sale's ("Enter valid discount!!"
  // otherwise); then the cart is loaded again, as after a removal of the discount or coupon.
  Task<> applyDiscount(std::string type, std::string amount);
  Task<> removeDiscount();
  Task<> removeCoupon();
  // The stored lines, regular then custom.

  std::shared_ptr<PosCartScreenRepository> repository_;
};

}  // namespace till
