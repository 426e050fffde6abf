#pragma once
// PosPaymentScreen: between the cart and the created order. The customer, the summary card
// and the two method tiles that open the tendering screen; once the breakdown covers the
// total and a method is chosen, "Pay" (narrow) or "COMPLETE ORDER & PLACE SALE" (wide) hands
// the order input to the route's own PosPaymentBloc. After the sale: "Order Created
// Successfully!!" and, 1200 ms later, the confirmation page in this screen's place. Closing
// the screen resets the breakdown.

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/payment_model/payment_model.h"
#include "app_widgets/page_state.h"
#include "platform/async/lifetime.h"
#include "platform/async/loop.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"

namespace till {

class CheckoutBody;
class PaymentPriceDetailsView;

inline constexpr Millis kPaymentMethodsDelay{1000};
inline constexpr Millis kConfirmationDelay{1200};
// The one notice of a sale the store may hold but did not confirm.
inline constexpr const char* kUnconfirmedOrder =
    "The store did not confirm this order. It is kept and will be checked before it is sent again.";

class PosPaymentScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosPaymentScreen(RouteContext& context);
  ~PosPaymentScreen() override;

  const std::vector<CartModel>& lines() const { return lines_; }
  const std::optional<CustomersData>& customer() const { return customer_; }
  const std::optional<std::vector<PaymentData>>& methods() const { return methods_; }
  const std::optional<PaymentData>& selected() const { return selected_; }
  bool loading() const { return loading_; }
  // An order is being created: set by the pay buttons, ended only by the create's error.
  bool ordering() const { return ordering_; }
  bool wide() const;

  // The pay buttons' action.
  void processPayment();
  // A tile's action.
  void selectMethods(std::vector<PaymentData> methods);

 private:
  void onState(const PosPaymentScreenStates& state);
  void setLoading(bool on);
  void rebuild();
  Task<> tender(std::vector<PaymentData> methods);
  // The notice, then the confirmation page; a kept order whose send the store did not confirm
  // gets its own notice.
  Task<> finishSale(std::optional<OrdersData> order, std::optional<OfflineOrderModel> offline,
                    bool unconfirmed, std::optional<std::string> notice);

  Navigator& navigator_;
  PosPaymentBloc& bloc_;
  std::vector<CartModel> lines_;
  PaymentFigures figures_;  // the controller's, from its last cart state
  std::optional<CustomersData> customer_;
  std::optional<std::vector<PaymentData>> methods_;
  std::optional<PaymentData> selected_;
  bool loading_ = false;
  bool ordering_ = false;
  PageLoader loader_;
  CheckoutBody* body_ = nullptr;
  // "Pay" or "COMPLETE ORDER & PLACE SALE" while shown; it takes the focus back from a
  // confirmed tender and keeps it across rebuilds.
  Gtk::Button* payButton_ = nullptr;
  bool focusPay_ = false;
  // One card for the screen's life: its item toggle stays as it is across rebuilds.
  std::unique_ptr<PaymentPriceDetailsView> card_;
  Timer methodsTimer_;
  Subscription states_;
  Subscription customerUpdates_;
};

// The route "/posPaymentScreen": the screen under a new PosPaymentBloc over a new
// PosPaymentRepositoryMain, closed with the route.
RoutePage posPaymentRoutePage(const RouteSettings& settings);

}  // namespace till
