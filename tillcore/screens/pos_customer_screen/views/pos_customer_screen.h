#pragma once
// PosCustomerScreen: the "Customers" page over the app-wide PosCustomerBloc: a search field
// over the cached customers, one tile per customer with its delete icon, the add-user icon
// that opens the empty customer form, and a tap on a tile that opens the customer in the
// form (whose "Set Default" makes it the till's default customer).

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Models/customer_model/customer_model.h"
#include "app_widgets/page_state.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"

namespace till {

// One customer: the placeholder avatar, the name, e-mail and phone, and the delete icon.
class CustomerViewTile : public Gtk::EventBox {
 public:
  CustomerViewTile(CustomersData customer, std::function<void()> onTap,
                   std::function<void(std::int64_t)> onDelete);

 private:
  CustomersData customer_;
  std::function<void()> onTap_;
  std::function<void(std::int64_t)> onDelete_;
};

class PosCustomerScreen : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosCustomerScreen(RouteContext& context);

  const std::vector<CustomersData>& shownCustomers() const { return customers_; }
  bool loading() const { return loader_.on(); }

 private:
  void onState(const PosCustomerStates& state);
  void redrawList();
  Task<> openForm(std::optional<CustomersData> customer);

  Navigator& navigator_;
  PosCustomerBloc& bloc_;
  std::vector<CustomersData> customers_;
  PageLoader loader_{*this};
  Gtk::Box* list_ = nullptr;
  Subscription states_;
  Subscription listUpdates_;
};

// The route "/posCustomerScreen": no argument.
RoutePage posCustomerRoutePage(const RouteSettings& settings);

}  // namespace till
