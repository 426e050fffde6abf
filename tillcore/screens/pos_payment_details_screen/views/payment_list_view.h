#pragma once
// PaymentListView: the payment screen's two method tiles, cash and other payments. A tile
// opens the tendering screen with its methods: the cash method alone, or all the others.
// Nothing shows without a cash method or with fewer than two methods.

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "Models/payment_model/payment_model.h"

namespace till {

Gtk::Widget* PaymentListView(const std::vector<PaymentData>& methods,
                             std::function<void(std::vector<PaymentData>)> onSelect);

}  // namespace till
