#include "screens/pos_payment_details_screen/views/checkout_layout.h"

#include "AppConstants/route_names.h"
#include "app_widgets/screen_style.h"
#include "helper/theme_style.h"
#include "platform/ui/navigator.h"
#include "screens/pos_cart_screen/views/selected_customer_section.h"

namespace till {

CheckoutBody::CheckoutBody(std::function<void()> onLayoutChange)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onLayoutChange_(std::move(onLayoutChange)) {}

CheckoutBody::~CheckoutBody() { pending_.disconnect(); }

void CheckoutBody::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool wide = allocation.get_width() >= kWideLayoutWidth;
  if (known_ && wide == wide_) return;
  known_ = true;
  wide_ = wide;
  pending_.disconnect();
  pending_ = Glib::signal_idle().connect([this] {
    if (onLayoutChange_) onLayoutChange_();
    return false;
  });
}

RatioColumns::RatioColumns(Gtk::Widget& left, Gtk::Widget& right, int spacing)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing), left_(left), right_(right), spacing_(spacing) {
  pack_start(left_, true, true);
  pack_start(right_, true, true);
}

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
  const int free = std::max(0, allocation.get_width() - spacing_);
  const int leftWidth = free * 5 / 11;
  Gtk::Allocation left(allocation.get_x(), allocation.get_y(), leftWidth, allocation.get_height());
  Gtk::Allocation right(allocation.get_x() + leftWidth + spacing_, allocation.get_y(), free - leftWidth,
                        allocation.get_height());
  left_.size_allocate(left);
  right_.size_allocate(right);
}

Gtk::ScrolledWindow* checkoutScroller(Gtk::Widget& content) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  scroller->add(content);
  return scroller;
}

Gtk::Widget* narrowCheckout(Gtk::Widget& content, Gtk::Widget* bottom) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_name("narrowLayout");
  content.set_margin_start(16);
  content.set_margin_end(16);
  auto* scroller = checkoutScroller(content);
  column->pack_start(*scroller, true, true);
  if (bottom) {
    bottom->set_margin_start(16);
    bottom->set_margin_end(16);
    bottom->set_margin_top(8);
    bottom->set_margin_bottom(12);
    column->pack_start(*bottom, false, false);
  }
  auto* bin = Gtk::manage(new MaxWidthBin(kNarrowMaxWidth));
  bin->add(*column);
  bin->set_vexpand(true);
  return bin;
}

Gtk::Widget* wideCheckout(Gtk::Widget& left, Gtk::Widget& right) {
  left.set_margin_start(24);
  left.set_margin_top(16);
  left.set_margin_bottom(16);
  right.set_margin_end(24);
  right.set_margin_top(16);
  right.set_margin_bottom(16);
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
  if (Gtk::Container* parent = widget.get_parent()) parent->remove(widget);
}

void addCheckoutCss() {
  addScreenCss("checkout", [] {
    std::string css;
    css += ".checkout-heading { font-weight: 700; font-size: 16px; }\n";
    css += ".checkout-muted { color: #616161; }\n";
    css += ".dark .checkout-muted { color: #BDBDBD; }\n";
    // The summary card.
    css +=
        ".pay-card { background-color: #FFFFFF; border: 1px solid #E5E7EB; border-radius: 12px; "
        "padding: 16px; }\n";
    css += ".dark .pay-card { background-color: #1E1E1E; border-color: #3A3A3A; }\n";
    css += ".pay-card-caption { font-size: 12px; font-weight: 700; letter-spacing: 1px; }\n";
    css += ".pay-grand { font-size: 28px; font-weight: 800; }\n";
    css += ".pay-badge { border-radius: 12px; padding: 3px 10px; font-size: 12px; font-weight: 700; }\n";
    // The accents: the given colour as a tint and, on the light card, a deeper shade of it
    // for text, which the light colour itself is too pale for.
    const struct {
      const char* name;
      const char* accent;
      const char* lightText;
      const char* darkText;
    } accents[] = {{"amber", "245, 158, 11", "#B45309", "#F59E0B"},
                   {"blue", "59, 130, 246", "#1D4ED8", "#93C5FD"},
                   {"green", "16, 185, 129", "#047857", "#10B981"},
                   {"indigo", "99, 102, 241", "#4338CA", "#A5B4FC"}};
    for (const auto& a : accents) {
      const std::string n = a.name;
      css += ".pay-badge.pay-" + n + " { background-color: rgba(" + a.accent + ", 0.16); }\n";
      css += ".pay-" + n + ", .pay-" + n + " label, .pay-" + n + " image { color: " + a.lightText + "; }\n";
      css += ".dark .pay-" + n + ", .dark .pay-" + n + " label, .dark .pay-" + n +
             " image { color: " + a.darkText + "; }\n";
    }
    css += ".pay-row-plain { font-size: 14px; }\n";
    css += ".pay-amount-plain { font-size: 14px; font-weight: 500; }\n";
    css += ".pay-row-bold { font-size: 15px; font-weight: 600; }\n";
    css += ".pay-amount-bold { font-size: 18px; font-weight: 700; }\n";
    css +=
        ".pay-items-toggle { background-image: none; background-color: transparent; border: none; "
        "box-shadow: none; padding: 6px 0; }\n";
    css +=
        ".pay-qty { background-color: rgba(0, 0, 0, 0.08); border-radius: 6px; padding: 1px 6px; "
        "font-size: 12px; font-weight: 700; }\n";
    css += ".dark .pay-qty { background-color: rgba(255, 255, 255, 0.12); }\n";
    // The method tiles: the border and tint grow while the pointer is over a tile.
    css +=
        ".pay-tile { background-image: none; background-color: #FFFFFF; border: 1px solid #E5E7EB; "
        "border-radius: 12px; padding: 14px; box-shadow: none; transition: all 180ms ease-in-out; }\n";
    css += ".dark .pay-tile { background-color: #1E1E1E; border-color: #3A3A3A; }\n";
    css += ".pay-tile label { text-shadow: none; }\n";
    css += ".pay-tile-icon { border-radius: 10px; padding: 8px; background-color: #F3F4F6; }\n";
    css += ".dark .pay-tile-icon { background-color: #2A2C38; }\n";
    css +=
        ".pay-tile-arrow { border-radius: 18px; min-width: 36px; min-height: 36px; "
        "background-color: #F3F4F6; transition: all 180ms ease-in-out; }\n";
    css += ".dark .pay-tile-arrow { background-color: #2A2C38; }\n";
    for (const auto& a : accents) {
      const std::string n = a.name;
      css += ".pay-tile.pay-tile-" + n + ":hover { border: 2px solid rgb(" + a.accent +
             "); background-color: rgba(" + a.accent + ", 0.08); }\n";
      css +=
          ".pay-tile.pay-tile-" + n + ":hover .pay-tile-arrow { background-color: rgb(" + a.accent + "); }\n";
    }
    css += ".pay-tile .pay-tile-arrow image { color: #374151; }\n";
    css += ".dark .pay-tile .pay-tile-arrow image { color: #E5E7EB; }\n";
    css += ".pay-tile:hover .pay-tile-arrow image { color: #FFFFFF; }\n";
    css += ".pay-tile-title { font-weight: 700; font-size: 15px; }\n";
    css += ".pay-tile-badge { border-radius: 8px; padding: 1px 8px; font-size: 11px; font-weight: 700; }\n";
    css += ".pay-note { background-color: #F3F4F6; border-radius: 10px; padding: 12px; }\n";
    css += ".dark .pay-note { background-color: #2A2C38; }\n";
    // The tendering screen: chips, the amount row and the gateways.
    css += ".tender-amount-box { background-color: #F6F6F6; border-radius: 10px; padding: 4px 12px; }\n";
    css += ".dark .tender-amount-box { background-color: #2A2C38; }\n";
    css +=
        ".tender-amount-box entry { background: none; border: none; box-shadow: none; font-size: 24px; "
        "font-weight: 700; }\n";
    css += ".tender-symbol { font-size: 24px; font-weight: 700; }\n";
    css +=
        ".tender-chip { background-image: none; background-color: #FFFFFF; border: 1px solid #D1D5DB; "
        "border-radius: 10px; padding: 8px; box-shadow: none; }\n";
    css += ".dark .tender-chip { background-color: #1E1E1E; border-color: #4B5563; }\n";
    css += ".tender-chip label { text-shadow: none; font-weight: 600; }\n";
    css += ".tender-chip-caption { font-size: 11px; font-weight: 700; }\n";
    css +=
        ".gateway-chip { background-image: none; background-color: #FFFFFF; border: 1px solid #D1D5DB; "
        "border-radius: 12px; padding: 6px; box-shadow: none; transition: all 180ms ease-in-out; }\n";
    css += ".dark .gateway-chip { background-color: #1E1E1E; border-color: #4B5563; }\n";
    css += ".gateway-chip label { text-shadow: none; }\n";
    css += ".gateway-chip.chosen { border: 2px solid " + primaryCss() + "; background-color: alpha(" +
           primaryCss() + ", 0.10); }\n";
    css += ".gateway-chip.chosen .gateway-name { font-weight: 700; color: " +
           cssColor(readableOn(ZelmarTheme::colorPrimary, Color{0xFFFFFFFF}, 5.5)) + "; }\n";
    css += ".dark .gateway-chip.chosen .gateway-name { color: " +
           cssColor(readableOn(ZelmarTheme::colorPrimary, Color{0xFF1E1E1E}, 5.5)) + "; }\n";
    css += ".gateway-check { background-color: " + primaryCss() +
           "; border-radius: 9px; min-width: 18px; min-height: 18px; color: " +
           cssColor(inkOn(ZelmarTheme::colorPrimary)) + "; }\n";
    css += ".tender-remark { background-color: #F6F6F6; border-radius: 10px; padding: 8px; }\n";
    css += ".dark .tender-remark { background-color: #2A2C38; }\n";
    css += ".tender-remark textview, .tender-remark text { background-color: transparent; }\n";
    css += ".dark .tender-remark text { color: #FFFFFF; }\n";
    // The confirmation page.
    css += ".confirm-title { font-size: 20px; font-weight: 700; }\n";
    css += ".confirm-row { font-size: 16px; }\n";
    return css;
  });
}

}  // namespace till
