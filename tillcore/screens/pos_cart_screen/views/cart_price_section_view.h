#pragma once
// CartProductPriceSectionView: the coupon field with its "APPLY" button, then Subtotal, Tax
// (when it rounds to something), Discount ("Apply" or the discount with its remove icon), the
// coupon row while a coupon is applied, and the bold Grand Total, as the cart's controller
// computed them. The coupon field lives as long as the section; the rows are drawn again by
// update().

#include <gtkmm.h>

#include <functional>
#include <string>

#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {

struct PriceSectionActions {
  std::function<void(const std::string& code)> applyCoupon;
  std::function<void()> openDiscount;
  std::function<void()> removeDiscount;
  std::function<void()> removeCoupon;
};

class CartProductPriceSectionView : public Gtk::Box {
 public:
  explicit CartProductPriceSectionView(PriceSectionActions actions);
  // Draws the rows of the summary.
  void update(const CartSummary& summary);
  void clearCoupon() { couponField_.set_text(""); }
  Gtk::Entry& couponField() { return couponField_; }

 private:
  Gtk::Widget* amountRow(const std::string& name, const std::string& label, Gtk::Widget* right,
                         bool large = false);
  Gtk::Widget* textRow(const std::string& name, const std::string& label, const std::string& amount,
                       std::function<void()> onTap, bool large = false);

  PriceSectionActions actions_;
  Gtk::Entry couponField_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 6};
};

}  // namespace till
