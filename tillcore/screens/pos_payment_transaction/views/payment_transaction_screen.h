#pragma once
// PaymentTransactionScreen: takes what the customer hands over, for cash or for one of the
// store's other methods, into the process-wide payment breakdown; lets the cashier choose
// the gateway of an other-methods tender and add a remark; "CONFIRM ORDER" closes it with
// the chosen method. A settled amount shows the overlay while its controller waits 300 ms and
// applies it; the screen counts the amounts on their way, which holds the overlay and blocks
// confirming meanwhile. The figures shown come from the controller's states.

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/payment_model/payment_model.h"
#include "app_widgets/page_state.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_bloc.h"

namespace till {

class CheckoutBody;
class OtherPaymentMethods;
class PaymentCollectionView;
class PaymentPriceDetailsView;

class PaymentTransactionScreen : public Gtk::Box, public LifetimeOwner {
 public:
  PaymentTransactionScreen(RouteContext& context, std::vector<PaymentData> methods);
  ~PaymentTransactionScreen() override;

  const std::optional<PaymentData>& selected() const { return selected_; }
  const std::optional<CustomersData>& customer() const { return customer_; }
  const std::vector<CartModel>& lines() const { return lines_; }
  bool applying() const { return applying_ > 0; }
  bool wide() const;

  // The "CONFIRM ORDER" action.
  void confirm();

 private:
  void onState(const PaymentTransactionStates& state);
  // The collected amount as typed: applied once it has settled, the loader on meanwhile.
  void onAmountChanged(std::string text);
  void refreshFigures();
  void rebuild();
  Gtk::Widget* confirmButton(bool withIcon);

  Navigator& navigator_;
  PaymentTransactionBloc& bloc_;
  std::vector<PaymentData> methods_;
  std::optional<CustomersData> customer_;
  std::vector<CartModel> lines_;
  PaymentFigures figures_;
  std::optional<PaymentData> selected_;
  int applying_ = 0;
  PageLoader loader_;
  CheckoutBody* body_ = nullptr;
  // Kept for the screen's life across layouts: the card's toggle, the amount field with its
  // focus and timer, the chosen gateway and the remark.
  std::unique_ptr<PaymentPriceDetailsView> card_;
  std::unique_ptr<PaymentCollectionView> collection_;
  std::unique_ptr<OtherPaymentMethods> gateways_;
  std::unique_ptr<Gtk::Box> remark_;
  Gtk::TextView* remarkText_ = nullptr;
  Subscription states_;
  Subscription customerUpdates_;
};

// The route "/posTransactionScreen" (argument: the tile's methods): the screen under a new
// PaymentTransactionBloc over a new TransactionScreenRepositoryImpl.
RoutePage posTransactionRoutePage(const RouteSettings& settings);

}  // namespace till
