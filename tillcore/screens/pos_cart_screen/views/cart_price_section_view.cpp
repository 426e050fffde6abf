/*
 * Lays out the coupon entry once and rebuilds the amount rows from a CartSummary on each update().
 * textRow() makes the plain amounts and amountRow() puts a label beside any widget, so the rows
 * share one layout. Nothing is computed here: taps go out through the PriceSectionActions
 * callbacks, and the display changes when update() is called with a new summary.
 */
#include "screens/pos_cart_screen/views/cart_price_section_view.h"

#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/ui/destroy_widget.h"

namespace till {
namespace {

// The button keeps its own copy of the action, run through safeCall() under the label "Remove" for
// discount and coupon alike.
Gtk::Button* removeIcon(const std::string& name, const std::string& spoken, std::function<void()> action) {
  auto* button = iconButton(name, "edit-delete-symbolic", spoken, Gtk::ICON_SIZE_BUTTON);
  addClass(*button, "cart-remove");
  button->signal_clicked().connect([action] { safeCall("Remove", action); });
  return button;
}

}  // namespace

CartProductPriceSectionView::CartProductPriceSectionView(PriceSectionActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), actions_(std::move(actions)) {
  set_name("cartPriceSection");
  set_margin_start(16);
  set_margin_end(16);
  auto* heading = Gtk::make_managed<Gtk::Label>("Apply Coupon Code");
  heading->set_xalign(0);
  addClass(*heading, "cart-bold");
  pack_start(*heading, false, false);

  auto* couponBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  addClass(*couponBox, "cart-coupon-box");
  couponField_.set_name("couponField");
  couponField_.set_placeholder_text("Enter Coupon Code");
  couponField_.set_has_frame(false);
  couponBox->pack_start(couponField_, true, true);
  auto* apply = Gtk::make_managed<Gtk::Button>("APPLY");
  apply->set_name("applyCoupon");
  addClass(*apply, "cart-apply");
  apply->signal_clicked().connect([this] {
    safeCall("Apply coupon", [this] {
      const std::string code = couponField_.get_text();
      // An empty field ends the tap here: the focus stays and no callback runs.
      if (code.empty()) return;
      // The field lets the focus go before the check starts.
      if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) top->unset_focus();
      actions_.applyCoupon(code);
    });
  });
  couponBox->pack_end(*apply, false, false);
  pack_start(*couponBox, false, false);
  pack_start(rows_, false, false);
  // rows_ is still empty at this point; update() shows its own rows after adding them.
  show_all_children();
}

// The label takes the spare width and is shortened with an ellipsis when space runs out, so the
// widget on the right keeps its size at the row's end. That widget must not have a parent yet.
Gtk::Widget* CartProductPriceSectionView::amountRow(const std::string& name, const std::string& label,
                                                    Gtk::Widget* right, bool large) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_name(name);
  auto* left = Gtk::make_managed<Gtk::Label>(label);
  left->set_name("rowLabel");
  left->set_xalign(0);
  left->set_ellipsize(Pango::ELLIPSIZE_END);
  if (large) addClass(*left, "cart-grand");
  row->pack_start(*left, true, true);
  row->pack_end(*right, false, false);
  return row;
}

// With a null onTap the amount is a bare label; otherwise it is wrapped so that it can be tapped.
// Only the amount reacts, not the label on the left.
Gtk::Widget* CartProductPriceSectionView::textRow(const std::string& name, const std::string& label,
                                                  const std::string& amount, std::function<void()> onTap,
                                                  bool large) {
  auto* value = Gtk::make_managed<Gtk::Label>(amount);
  value->set_name("rowAmount");
  if (large) addClass(*value, "cart-grand");
  Gtk::Widget* right = value;
  if (onTap) {
    // A Gtk::Label has no window of its own to receive button events, so the EventBox catches them
    // for it.
    auto* box = Gtk::make_managed<Gtk::EventBox>();
    box->add(*value);
    box->signal_button_release_event().connect([onTap](GdkEventButton*) {
      safeCall("Price row", onTap);
      // True marks the event as handled, which stops it from going on to the parent widgets.
      return true;
    });
    right = box;
  }
  return amountRow(name, label, right, large);
}

// Starts from nothing each time, so pointers to earlier rows must not be kept across a call. The
// order of the blocks below is the order on screen.
void CartProductPriceSectionView::update(const CartSummary& summary) {
  destroyChildren(rows_);
  // Copied into locals so that the tap handlers can hold the values after the summary is gone.
  const double subtotal = summary.subtotal;
  const double tax = summary.tax;
  rows_.pack_start(*textRow("subtotalRow", "Subtotal", formatPrice(subtotal),
                            [subtotal] {
                              // A tap only writes to the console: the subtotal through
                              // shortestText(), the tax below with two decimals.
                              consoleLine("currency symbol: " + appCurrency());
                              consoleLine("cart subtotal: " + shortestText(subtotal));
                            }),
                   false, false);
  if (summary.showTax) {
    rows_.pack_start(*textRow("taxRow", "Tax", formatPrice(tax),
                              [tax] { consoleLine("cart item total tax: " + fixedText(tax, 2)); }),
                     false, false);
  }
  // The presence of the text decides, not its content: without one the row offers "Apply", with
  // one it shows the text and a remove icon.
  if (!summary.discountText) {
    auto* apply = Gtk::make_managed<Gtk::Button>("Apply");
    apply->set_name("applyDiscount");
    apply->set_relief(Gtk::RELIEF_NONE);
    addClass(*apply, "cart-primary-text");
    // openDiscount is read from actions_ at the click, whereas removeIcon() copies its action when
    // the row is built.
    apply->signal_clicked().connect([this] { safeCall("Discount", actions_.openDiscount); });
    rows_.pack_start(*amountRow("discountRow", "Discount", apply), false, false);
  } else {
    auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    auto* text = Gtk::make_managed<Gtk::Label>(*summary.discountText);
    text->set_name("rowAmount");
    right->pack_start(*text, false, false);
    right->pack_start(*removeIcon("removeDiscount", "Remove discount", actions_.removeDiscount), false,
                      false);
    rows_.pack_start(*amountRow("discountRow", "Discount", right), false, false);
  }
  // The label alone decides whether the row exists; couponText is read only inside this block.
  if (summary.couponLabel) {
    auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    auto* text = Gtk::make_managed<Gtk::Label>(summary.couponText);
    text->set_name("rowAmount");
    right->pack_start(*text, false, false);
    right->pack_start(*removeIcon("removeCoupon", "Remove coupon", actions_.removeCoupon), false, false);
    rows_.pack_start(*amountRow("couponRow", *summary.couponLabel, right), false, false);
  }
  // The null callback makes this amount a plain label, and true gives both its texts the larger
  // style.
  rows_.pack_start(*textRow("grandTotalRow", "Grand Total", formatPrice(summary.grandTotal), nullptr, true),
                   false, false);
  // Rows added after the constructor's show_all_children() start hidden, so they are shown here.
  rows_.show_all();
}

}  // namespace till
