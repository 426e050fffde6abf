#pragma once
// PaymentPriceDetailsView: the card under the customer on both checkout screens: the total to
// pay with the tender's badge, what was paid in cash and otherwise, what remains or is to be
// given back, and the order's items behind a toggle. The figures come from the screen's
// controller state at each update; only the toggle's state is its own, so one card is kept
// for the screen's life.

#include <gtkmm.h>

#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

namespace till {

const char* badgeText(TenderBadge badge);

class PaymentPriceDetailsView : public Gtk::Box {
 public:
  PaymentPriceDetailsView();
  // Rebuilds the card with the lines and the sale's figures.
  void update(const std::vector<CartModel>& lines, const PaymentFigures& figures);
  bool expanded() const { return expanded_; }

 private:
  void rebuild();

  std::vector<CartModel> lines_;
  PaymentFigures figures_;
  bool expanded_ = false;
};

}  // namespace till
