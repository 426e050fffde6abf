#pragma once
// PosCartScreen: the cart page. The lines with their steppers, the customer, the coupon field
// and the price summary; custom products, a manual discount, clearing, holding and paying.
// Steppers and "Remove" change the stored cart through the cart engine without waiting and
// reload 300 ms later (the reload reads after the change, through the cart queue).

#include <gtkmm.h>

#include <optional>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/customer_model/customer_model.h"
#include "app_widgets/page_state.h"
#include "helper/alert_message.h"
#include "platform/async/lifetime.h"
#include "platform/async/loop.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_bloc.h"

namespace till {

class CartProductPriceSectionView;
class CartLinesView;

inline constexpr Millis kCartReloadDelay{300};

class PosCartScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosCartScreen(RouteContext& context);
  ~PosCartScreen() override;

  const std::optional<std::vector<CartModel>>& lines() const { return lines_; }
  const std::optional<CustomersData>& customer() const { return customer_; }
  bool loading() const { return loading_; }

  void pay();
  void holdCart();

 private:
  void onState(const PosCartScreenStates& state);
  void setLoading(bool on);
  // Shows the lines and totals held; rows whose line did not change stay.
  void rebuild();
  void showCustomer();
  void reloadLater();
  void changeQuantity(std::size_t index, int by);
  void removeLine(std::size_t index);
  // Pay and Hold Cart do nothing while the cart loads or right after a hold.
  bool checkoutBlocked() const;
  // The checks both bottom buttons run first, on the stored cart read after every change
  // queued before (a removal still settling counts); false when they stop.
  bool mayCheckOut(const std::vector<CartModel>& stored);
  Task<> checkOut(bool hold);
  void openCustomProductDialog();
  void openDiscountDialog();
  void openHoldDialog();
  Task<> afterFrame(std::function<void()> action);

  RouteContext& context_;
  Navigator& navigator_;
  PosCartScreenBloc& bloc_;
  std::optional<std::vector<CartModel>> lines_;
  // The price section's figures, as the controller last gave them.
  std::optional<CartSummary> summary_;
  std::optional<CustomersData> customer_;
  bool loading_ = false;
  bool checking_ = false;  // a Pay or Hold check is reading the stored cart
  PageLoader loader_;
  Glib::RefPtr<Gtk::EntryBuffer> customName_ = Gtk::EntryBuffer::create();
  Glib::RefPtr<Gtk::EntryBuffer> customPrice_ = Gtk::EntryBuffer::create();
  std::vector<Timer> reloads_;
  Gtk::Box* body_ = nullptr;
  Gtk::Box* empty_ = nullptr;
  Gtk::Box* filled_ = nullptr;
  Gtk::Box* totals_ = nullptr;  // the price section, fixed above the buttons
  Gtk::Box* customerSlot_ = nullptr;
  Gtk::Label* count_ = nullptr;
  CartLinesView* linesView_ = nullptr;
  CartProductPriceSectionView* priceSection_ = nullptr;
  Subscription states_;
  Subscription customerUpdates_;
};

// The route "/posCartScreen": the page under a new PosCartScreenBloc over a new
// PosCartScreenRepoMain.
RoutePage posCartRoutePage(const RouteSettings& settings);

}  // namespace till
