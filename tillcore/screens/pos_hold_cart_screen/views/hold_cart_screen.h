#pragma once
// HoldCartScreen: the "Hold Order" tab: the signed-in cashier's held carts with a search by
// note. "Add" restores a held cart into the cart (asking first when the cart has lines) and
// opens the cart page; "Delete" deletes it on the server. The page is built when its tab is
// first shown and then kept; it uses the app-wide HoldCartBloc.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "Models/hold_cart_model/hold_cart_model.h"
#include "app_widgets/page_state.h"
#include "helper/alert_message.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_bloc.h"

namespace till {

// One held cart: "Hold Order", its date and time, the note, its lines and "Add" / "Delete".
Gtk::Widget* HoldCartListView(const HoldCart& cartData, std::function<void()> onAdd,
                              std::function<void()> onDelete);

class HoldCartScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit HoldCartScreen(RouteContext& context);

  const std::vector<HoldCartDataModel>& holdCartList() const { return holdCartList_; }
  bool isLoading() const { return isLoading_; }

 private:
  void onState(const HoldCartStates& state);
  void setLoading(bool on);
  void rebuild();
  void askToReplace(AddDataToCartEvent request);
  Task<> openCartThenDelete(HoldOrderAddedToCartState added);

  Navigator& navigator_;
  HoldCartBloc& bloc_;
  std::vector<HoldCartDataModel> holdCartList_;
  bool isLoading_ = false;
  PageLoader loader_;
  Gtk::Box* body_ = nullptr;
  Gtk::Box* list_ = nullptr;
  Gtk::Widget* search_ = nullptr;
  Glib::RefPtr<Gtk::EntryBuffer> searchText_ = Gtk::EntryBuffer::create();
  Subscription states_;
  Subscription holdUpdates_;
};

}  // namespace till
