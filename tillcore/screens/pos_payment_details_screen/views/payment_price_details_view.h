#pragma once
// PaymentPriceDetailsView: the card under the customer on both checkout screens: the total to
// pay with the tender's badge, what was paid in cash and otherwise, what remains or is to be
// given back, and the order's items behind a toggle. Every figure is read afresh from the
// lines and the process-wide payment breakdown at each update; only the toggle's state is its
// own, so one card is kept for the screen's life.

#include <gtkmm.h>

#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/text_map.h"

namespace till {

enum class TenderBadge { PartiallyPaid, AwaitingPayment, PaidInFull };

// The card's figures for the lines and a breakdown.
struct PaymentFigures {
  double grandTotal = 0;
  double remaining = 0;
  double cash = 0;
  double other = 0;
  double change = 0;
  TenderBadge badge = TenderBadge::PaidInFull;
};
PaymentFigures paymentFigures(const std::vector<CartModel>& lines, const TextMap& breakdown);
const char* badgeText(TenderBadge badge);

class PaymentPriceDetailsView : public Gtk::Box {
 public:
  PaymentPriceDetailsView();
  // Rebuilds the card from the lines and the breakdown as they are now.
  void update(const std::vector<CartModel>& lines);
  bool expanded() const { return expanded_; }

 private:
  void rebuild();

  std::vector<CartModel> lines_;
  bool expanded_ = false;
};

}  // namespace till
