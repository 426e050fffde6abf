#pragma once
// OtherPaymentMethods: the gateway chooser of an other-methods tender. Every method but
// "card" as a chip with its logo (or a fallback icon) over its name; a tap chooses it, and the
// chosen chip is marked with a thicker border, a tint and a check badge.

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "Models/payment_model/payment_model.h"

namespace till {

class OtherPaymentMethods : public Gtk::Box {
 public:
  OtherPaymentMethods(std::vector<PaymentData> methods, std::function<void(const PaymentData&)> onChoose);
  // The chosen method's position in the list; -1 while nothing is chosen.
  int chosen() const { return chosen_; }

 private:
  void choose(int position);

  std::vector<PaymentData> methods_;
  std::function<void(const PaymentData&)> onChoose_;
  struct Chip {
    int position;
    Gtk::Widget* chip;
    Gtk::Widget* check;
  };
  std::vector<Chip> chips_;
  int chosen_ = -1;
};

// The fallback icon asset for a slug: a wallet for "paypal" or "wallet", a QR code for "upi"
// or "qr", else a card.
std::string gatewayFallbackIcon(std::string_view slug);

}  // namespace till
