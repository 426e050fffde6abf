#pragma once
// SelectedCustomerTile: the cart's customer (or none): a round badge, the name with a small
// "Customer" label, the e-mail or a hint, and "Select" or "Change". The whole tile is a button.

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "Models/customer_model/customer_model.h"

namespace till {

Gtk::Widget* SelectedCustomerTile(const std::optional<CustomersData>& customer, std::function<void()> onTap);

}  // namespace till
