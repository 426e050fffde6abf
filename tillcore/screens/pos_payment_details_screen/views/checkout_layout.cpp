/*
 * Builds the frame that the checkout screens share and the style sheet they draw with. A body
 * widget watches the width it is allocated and, when the layout has to change, calls its owner
 * back on a later turn of the loop; the owner can then read wide() and hand its content to the
 * matching layout builder. The builders put the content into scrollers inside a bin of limited
 * width. GTK allows a widget one parent at a time, so a widget kept from one layout to the next
 * has to be detached first. The style sheet is joined from fixed text and rules generated for each
 * accent.
 */
#include "screens/pos_payment_details_screen/views/checkout_layout.h"

#include "AppConstants/route_names.h"
#include "app_widgets/screen_style.h"
#include "helper/theme_style.h"
#include "platform/ui/navigator.h"
#include "screens/pos_cart_screen/views/selected_customer_section.h"

namespace till {

// The callback gets no argument, so its owner asks wide() which layout to build. Until the first
// allocation wide() is false, which then means not yet measured. An empty callback is accepted;
// the width is still tracked.
CheckoutBody::CheckoutBody(std::function<void()> onLayoutChange)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onLayoutChange_(std::move(onLayoutChange)) {}

// The idle call captures this, so a switch still waiting when the body goes away is cancelled
// here; otherwise it would run on a destroyed object.
CheckoutBody::~CheckoutBody() { pending_.disconnect(); }

void CheckoutBody::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool wide = allocation.get_width() >= kCheckoutWideWidth;
  // The first allocation always counts as a change, so a narrow body calls back once too, although
  // wide_ already holds false. With widths 700, 839 and 840 in turn, 700 calls back, 839 returns
  // here, and 840 sets wide_ to true and calls back again.
  if (known_ && wide == wide_) return;
  known_ = true;
  wide_ = wide;
  // At most one switch waits. If the width crosses the limit again before the loop gets to it, the
  // older call is dropped, and the new one finds the latest value because wide_ is stored before
  // the call is queued.
  pending_.disconnect();
  pending_ = Glib::signal_idle().connect([this] {
    if (onLayoutChange_) onLayoutChange_();
    // False removes the idle source after this one run; true would repeat the callback on every
    // idle turn.
    return false;
  });
}

// Only references to the children are kept, and the overrides measure and place them later, so
// both must live as long as the box. Packing makes them its children; the widths that packing
// would give them are replaced in on_size_allocate.
RatioColumns::RatioColumns(Gtk::Widget& left, Gtk::Widget& right, int spacing)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing), left_(left), right_(right), spacing_(spacing) {
  pack_start(left_, true, true);
  pack_start(right_, true, true);
}

// Asks for both columns plus the gap: natural widths of 300 and 400 with a spacing of 24 make 724.
// The 5 : 6 share plays no part in the request; it divides only the width finally given.
void RatioColumns::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int lm = 0, ln = 0, rm = 0, rn = 0;
  left_.get_preferred_width(lm, ln);
  right_.get_preferred_width(rm, rn);
  minimum = lm + rm + spacing_;
  natural = ln + rn + spacing_;
}

void RatioColumns::on_size_allocate(Gtk::Allocation& allocation) {
  // The box's own allocation first (its style node too), then the columns at 5 : 6.
  Gtk::Box::on_size_allocate(allocation);
  // A width smaller than the gap leaves 0 to share instead of a negative size. The division drops
  // its fraction and the right column takes the rest, so no pixel is lost: 1024 wide with a
  // spacing of 24 leaves 1000, which becomes 454 and 546.
  const int free = std::max(0, allocation.get_width() - spacing_);
  const int leftWidth = free * 5 / 11;
  Gtk::Allocation left(allocation.get_x(), allocation.get_y(), leftWidth, allocation.get_height());
  Gtk::Allocation right(allocation.get_x() + leftWidth + spacing_, allocation.get_y(), free - leftWidth,
                        allocation.get_height());
  // The base class has already placed the children by its own packing, so these allocations must
  // come after it to have effect.
  left_.size_allocate(left);
  right_.size_allocate(right);
}

Gtk::ScrolledWindow* checkoutScroller(Gtk::Widget& content) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  // GTK puts content that cannot scroll by itself into a viewport, so its direct parent is then
  // that viewport and not this scroller. The content must have no parent when it is added.
  scroller->add(content);
  return scroller;
}

Gtk::Widget* narrowCheckout(Gtk::Widget& content, Gtk::Widget* bottom) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_name("narrowLayout");
  // The margins belong to the content inside the scroller, so the scrollbar stays at the column's
  // edge while the content is inset.
  content.set_margin_start(16);
  content.set_margin_end(16);
  auto* scroller = checkoutScroller(content);
  // The scroller expands and the bottom does not: spare height goes to the content, and the bottom
  // keeps its own height and stays in view.
  column->pack_start(*scroller, true, true);
  if (bottom) {
    setFootMargins(*bottom);
    column->pack_start(*bottom, false, false);
  }
  auto* bin = Gtk::manage(new MaxWidthBin(kNarrowMaxWidth));
  bin->add(*column);
  bin->set_vexpand(true);
  return bin;
}

Gtk::Widget* wideCheckout(Gtk::Widget& left, Gtk::Widget& right) {
  // Only the outer sides get 24, because the gap between the columns comes from the spacing of
  // RatioColumns. The 16 above and below lie inside the scrollers and move with the content.
  left.set_margin_start(24);
  left.set_margin_top(16);
  left.set_margin_bottom(16);
  right.set_margin_end(24);
  right.set_margin_top(16);
  right.set_margin_bottom(16);
  // With the full 1040 of the bin, the gap of 24 leaves 1016, so the left column gets 461 and the
  // right one 555.
  auto* columns = Gtk::manage(new RatioColumns(*checkoutScroller(left), *checkoutScroller(right), 24));
  columns->set_name("wideLayout");
  auto* bin = Gtk::manage(new MaxWidthBin(kWideMaxWidth));
  bin->add(*columns);
  bin->set_vexpand(true);
  return bin;
}

Gtk::Widget* checkoutHeading(const std::string& text, const std::string& iconName) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  if (!iconName.empty()) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
    addClass(*icon, "checkout-heading-icon");
    row->pack_start(*icon, false, false);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  addClass(*label, "checkout-heading");
  row->pack_start(*label, false, false);
  row->set_margin_top(12);
  row->set_margin_bottom(6);
  return row;
}

Gtk::Widget* checkoutCustomerTile(const std::optional<CustomersData>& customer, Navigator& navigator) {
  // The tap handler holds the navigator by reference, so the navigator must outlive the tile.
  Gtk::Widget* tile = SelectedCustomerTile(
      customer, [&navigator] { spawn(navigator.push(std::string(routes::kPosCustomerScreen))); });
  addClass(*tile, "checkout-tile");
  return tile;
}

Gtk::Widget* checkoutSummaryColumn(Gtk::Widget& customerTile, Gtk::Widget& summary) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->pack_start(*checkoutHeading("Customer Information", "avatar-default-symbolic"), false, false);
  column->pack_start(customerTile, false, false);
  column->pack_start(*checkoutHeading("Payment Summary", "view-list-symbolic"), false, false);
  column->pack_start(summary, false, false);
  return column;
}

void detachFromParent(Gtk::Widget& widget) {
  // A widget without a parent is left as it is. Removal drops the container's reference, so the
  // widget needs another owner or it is destroyed here.
  if (Gtk::Container* parent = widget.get_parent()) parent->remove(widget);
}

// The payment kinds' accents (palette names amber_accent, amber_text_light, ...): the colour as
// a tint and, on the light card, a deeper shade of it for text, which the light colour itself
// is too pale for.
constexpr const char* kAccents[] = {"amber", "blue", "green", "indigo"};

// Names after @ are GTK named colours, which this sheet uses but does not define. A dark rule adds
// the ancestor class .dark, so it outranks the light rule of the same element wherever the two
// stand.
constexpr const char* kCheckoutHead = R"css(.checkout-heading { font-weight: 700; font-size: 16px; }
.checkout-muted { color: @quiet_text_light; }
.dark .checkout-muted { color: @quiet_text_dark; }
/* The summary card. */
.pay-card { background-color: @light_card; border: 1px solid @outline_light; border-radius: 12px; padding: 16px; }
.dark .pay-card { background-color: @dark_card; border-color: @outline_dark; }
.pay-card-caption { font-size: 12px; font-weight: 700; letter-spacing: 1px; }
.pay-grand { font-size: 28px; font-weight: 800; }
.pay-badge { border-radius: 12px; padding: 3px 10px; font-size: 12px; font-weight: 700; }
)css";

// The transition sits in the tile's base rule and not in a hover rule, so the change is animated
// both when the pointer enters and when it leaves.
constexpr const char* kCheckoutTiles = R"css(.pay-row-plain { font-size: 14px; }
.pay-amount-plain { font-size: 14px; font-weight: 500; }
.pay-row-bold { font-size: 15px; font-weight: 600; }
.pay-amount-bold { font-size: 18px; font-weight: 700; }
.pay-items-toggle { background-image: none; background-color: transparent; border: none; box-shadow: none; padding: 6px 0; }
.pay-qty { background-color: rgba(0, 0, 0, 0.08); border-radius: 6px; padding: 1px 6px; font-size: 12px; font-weight: 700; }
.dark .pay-qty { background-color: rgba(255, 255, 255, 0.12); }
/* The method tiles: the border and tint grow while the pointer is over a tile. */
.pay-tile { background-image: none; background-color: @light_card; border: 1px solid @outline_light; border-radius: 12px; padding: 14px; box-shadow: none; transition: all 180ms ease-in-out; }
.dark .pay-tile { background-color: @dark_card; border-color: @outline_dark; }
.pay-tile label { text-shadow: none; }
.pay-tile-icon { border-radius: 10px; padding: 8px; background-color: @tint_light; }
.dark .pay-tile-icon { background-color: @dark_container; }
.pay-tile-arrow { border-radius: 18px; min-width: 36px; min-height: 36px; background-color: @tint_light; transition: all 180ms ease-in-out; }
.dark .pay-tile-arrow { background-color: @dark_container; }
)css";

// Order matters in this part. The white hover arrow and the dark arrow rule weigh the same, so the
// hover rule has to come later to win on a dark screen; likewise .gateway-chip.chosen has to
// follow .dark .gateway-chip.
constexpr const char* kCheckoutTail = R"css(.pay-tile .pay-tile-arrow image { color: @arrow_ink_light; }
.dark .pay-tile .pay-tile-arrow image { color: @outline_light; }
.pay-tile:hover .pay-tile-arrow image { color: @white; }
.pay-tile-title { font-weight: 700; font-size: 15px; }
.pay-tile-badge { border-radius: 8px; padding: 1px 8px; font-size: 11px; font-weight: 700; }
.pay-note { background-color: @tint_light; border-radius: 10px; padding: 12px; }
.dark .pay-note { background-color: @dark_container; }
/* The tendering screen: chips, the amount row and the gateways. */
.tender-amount-box { background-color: @light_container; border-radius: 10px; padding: 4px 12px; }
.dark .tender-amount-box { background-color: @dark_container; }
.tender-amount-box entry { background: none; border: none; box-shadow: none; font-size: 24px; font-weight: 700; }
.tender-symbol { font-size: 24px; font-weight: 700; }
.tender-chip { background-image: none; background-color: @light_card; border: 1px solid @chip_outline_light; border-radius: 10px; padding: 8px; box-shadow: none; }
.dark .tender-chip { background-color: @dark_card; border-color: @chip_outline_dark; }
.tender-chip label { text-shadow: none; font-weight: 600; }
.tender-chip-caption { font-size: 11px; font-weight: 700; }
.gateway-chip { background-image: none; background-color: @light_card; border: 1px solid @chip_outline_light; border-radius: 12px; padding: 6px; box-shadow: none; transition: all 180ms ease-in-out; }
.dark .gateway-chip { background-color: @dark_card; border-color: @chip_outline_dark; }
.gateway-chip label { text-shadow: none; }
.gateway-chip.chosen { border: 2px solid @primary; background-color: alpha(@primary, 0.10); }
.gateway-chip.chosen .gateway-name { font-weight: 700; color: @light_primary_strong; }
.dark .gateway-chip.chosen .gateway-name { color: @dark_primary_strong; }
.gateway-check { background-color: @primary; border-radius: 9px; min-width: 18px; min-height: 18px; color: @primary_ink; }
.tender-remark { background-color: @light_container; border-radius: 10px; padding: 8px; }
.dark .tender-remark { background-color: @dark_container; }
.tender-remark textview, .tender-remark text { background-color: transparent; }
.dark .tender-remark text { color: @white; }
/* The confirmation page. */
.confirm-title { font-size: 20px; font-weight: 700; }
.confirm-row { font-size: 16px; }
)css";

void addCheckoutCss() {
  addScreenCss("checkout", [] {
    std::string css = kCheckoutHead;
    // Each name becomes a std::string so that + joins text. "green" gives .pay-badge.pay-green
    // with a tint of @green_accent and .pay-green with @green_text_light. The tint needs both
    // classes, so a plain amount with only .pay-green gets coloured text and no background.
    for (const std::string n : kAccents) {
      css += ".pay-badge.pay-" + n + " { background-color: alpha(@" + n + "_accent, 0.16); }\n";
      css += ".pay-" + n + ", .pay-" + n + " label, .pay-" + n + " image { color: @" + n + "_text_light; }\n";
      css += ".dark .pay-" + n + ", .dark .pay-" + n + " label, .dark .pay-" + n + " image { color: @" + n +
             "_text_dark; }\n";
    }
    css += kCheckoutTiles;
    // These selectors carry more classes than .pay-tile and .dark .pay-tile, so the hover border
    // and tint win in both themes.
    for (const std::string n : kAccents) {
      css += ".pay-tile.pay-tile-" + n + ":hover { border: 2px solid @" + n +
             "_accent; background-color: alpha(@" + n + "_accent, 0.08); }\n";
      css += ".pay-tile.pay-tile-" + n + ":hover .pay-tile-arrow { background-color: @" + n + "_accent; }\n";
    }
    css += kCheckoutTail;
    return css;
  });
}

}  // namespace till
