/*
 * Draws the payment summary card from a stored copy of the cart lines and the sale's figures.
 * Every change, whether new figures or a tap on the items toggle, goes through one full rebuild
 * that destroys the card's children and creates them again. The expanded flag lives outside those
 * children, so an open item list stays open when new figures arrive. No amount of the sale is
 * worked out here except each line's own total, which the line supplies; the figures only decide
 * which rows appear.
 */
#include "screens/pos_payment_details_screen/views/payment_price_details_view.h"

#include "app_widgets/app_widgets.h"
#include "helper/extensions.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"

namespace till {
namespace {

Gtk::Label* label(const std::string& text, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  if (styleClass) addClass(*l, styleClass);
  return l;
}

// A figure row: the label at the left, the amount at the right; a bold row has a semi-bold
// label and a larger bold amount.
Gtk::Widget* figureRow(const std::string& name, const std::string& text, const std::string& amount, bool bold,
                       const char* amountAccent = nullptr, bool muted = false) {
  // The name identifies the row, while its two labels have the same names in every row, so a label
  // has to be looked up inside its row.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name(name);
  auto* left = label(text, bold ? "pay-row-bold" : "pay-row-plain");
  left->set_name("rowLabel");
  if (muted) addClass(*left, "checkout-muted");
  auto* right = label(amount, bold ? "pay-amount-bold" : "pay-amount-plain");
  right->set_name("rowAmount");
  right->set_xalign(1);
  // The accent class sets only the colour and the amount class only size and weight, so the two
  // combine without conflict.
  if (amountAccent) addClass(*right, amountAccent);
  row->pack_start(*left, true, true);
  row->pack_end(*right, false, false);
  return row;
}

}  // namespace

const char* badgeText(TenderBadge badge) {
  switch (badge) {
    case TenderBadge::PartiallyPaid:
      return "Partially Paid";
    case TenderBadge::AwaitingPayment:
      return "Awaiting Payment";
    case TenderBadge::PaidInFull:
      return "Paid in Full";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new badge is not handled.
  return "";
}

PaymentPriceDetailsView::PaymentPriceDetailsView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("paymentPriceDetails");
  addCheckoutCss();
  addClass(*this, "pay-card");
  // Before the first update the figures are their defaults, so the card shows a total of zero, the
  // "Paid in Full" badge and the "Fully Paid" row, and no items toggle.
  rebuild();
}

void PaymentPriceDetailsView::update(const std::vector<CartModel>& lines, const PaymentFigures& figures) {
  // Copies are kept because a tap on the toggle rebuilds the card later, without the caller.
  lines_ = lines;
  figures_ = figures;
  rebuild();
}

void PaymentPriceDetailsView::rebuild() {
  // Old children go first, or each rebuild would add a second set below them. Pointers to widgets
  // inside the card are invalid after this.
  destroyChildren(*this);
  const PaymentFigures& f = figures_;

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* caption = label("TOTAL TO PAY", "pay-card-caption");
  addClass(*caption, "checkout-muted");
  header->pack_start(*caption, true, true);
  // The accent chooses both the text colour and, together with pay-badge, the tint. Whatever is
  // neither partially paid nor awaiting payment becomes green.
  const char* accent = f.badge == TenderBadge::PartiallyPaid     ? "pay-amber"
                       : f.badge == TenderBadge::AwaitingPayment ? "pay-blue"
                                                                 : "pay-green";
  auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  badge->set_name("tenderBadge");
  addClass(*badge, "pay-badge");
  addClass(*badge, accent);
  if (f.badge == TenderBadge::PaidInFull) {
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
    badge->pack_start(*check, false, false);
  }
  auto* badgeLabel = label(badgeText(f.badge));
  badgeLabel->set_name("tenderBadgeText");
  badge->pack_start(*badgeLabel, false, false);
  badge->set_valign(Gtk::ALIGN_CENTER);
  header->pack_end(*badge, false, false);
  pack_start(*header, false, false);
  auto* grand = label(formatPrice(f.grandTotal), "pay-grand");
  grand->set_name("grandTotal");
  pack_start(*grand, false, false);

  pack_start(
      *figureRow("totalCartValueRow", "Total Cart Value", formatPrice(f.grandTotal), false, nullptr, true),
      false, false);
  // Payment rows appear only for amounts above zero. With a total of 25, 10 in cash and 15
  // remaining, the card shows "Paid by Cash" and "Remaining Balance" but not "Paid by Other".
  if (f.cash > 0)
    pack_start(*figureRow("paidByCashRow", "Paid by Cash", formatPrice(f.cash), false, nullptr, true), false,
               false);
  if (f.other > 0)
    pack_start(*figureRow("paidByOtherRow", "Paid by Other", formatPrice(f.other), false, nullptr, true),
               false, false);
  pack_start(*appDivider(*this, 12), false, false);
  if (f.remaining > 0)
    pack_start(*figureRow("remainingRow", "Remaining Balance", formatPrice(f.remaining), true, "pay-amber"),
               false, false);
  if (f.change > 0)
    pack_start(*figureRow("changeDueRow", "Change Due", formatPrice(f.change), true, "pay-green"), false,
               false);
  // This needs exactly 0: a positive remainder has its own row above, and a negative one gets
  // neither row.
  if (f.remaining == 0)
    pack_start(*figureRow("statusRow", "Status", "Fully Paid \u2713", true, "pay-green"), false, false);

  if (!lines_.empty()) {
    pack_start(*appDivider(*this, 12), false, false);
    auto* toggle = Gtk::make_managed<Gtk::Button>();
    toggle->set_name("orderItemsToggle");
    addClass(*toggle, "pay-items-toggle");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*Gtk::make_managed<TintedIcon>("assets/images/bag_icon.png", 18, 18), false, false);
    // The number counts lines, not units: one line with quantity 3 reads "Order Items (1)", and
    // its entry shows "3x".
    auto* text = label("Order Items (" + std::to_string(lines_.size()) + ")", "pay-row-bold");
    text->set_name("orderItemsText");
    row->pack_start(*text, true, true);
    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name(expanded_ ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    row->pack_end(*arrow, false, false);
    toggle->add(*row);
    // rebuild() destroys the very button whose click is being handled, so it has to be the
    // handler's last step. The flag is flipped before it because the rebuild reads it for the
    // arrow and the list.
    toggle->signal_clicked().connect([this] {
      safeCall("Order items", [this] {
        expanded_ = !expanded_;
        rebuild();
      });
    });
    pack_start(*toggle, false, false);
    if (expanded_) {
      auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        const CartModel& line = lines_[i];
        // A separator goes before each line but the first, so three lines get two.
        if (i > 0) list->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
        auto* item = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        item->set_name("orderItem " + std::to_string(i));
        // A line without a quantity shows "0x".
        auto* qty = label(std::to_string(line.quantity.value_or(0)) + "x", "pay-qty");
        qty->set_name("orderItemQty");
        item->pack_start(*qty, false, false);
        auto* name = Gtk::make_managed<Gtk::Label>();
        name->set_text(line.name && !line.name->empty() ? *line.name : "Item");
        name->set_name("orderItemName");
        name->set_xalign(0);
        // The list does not scroll sideways, so a long name is shortened instead of widening the
        // card.
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        item->pack_start(*name, true, true);
        // The line's own total, as the cart shows it (special price and weight included).
        auto* amount = label(formatPrice(line.totalItemPrice()), "pay-amount-plain");
        amount->set_name("orderItemAmount");
        item->pack_end(*amount, false, false);
        list->pack_start(*item, false, false);
      }
      auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroller->set_name("orderItemsList");
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      // With the natural height passed on, a list 100 high takes 100, and one 400 high stops at
      // 180 and scrolls. Without it, a short list would not get its full height by itself.
      scroller->set_max_content_height(180);
      scroller->set_propagate_natural_height(true);
      scroller->add(*list);
      pack_start(*scroller, false, false);
    }
  }
  // New GTK widgets start hidden, so each rebuild has to show the whole card again.
  show_all();
}

}  // namespace till
