#pragma once
// The frame both checkout screens share: the body lays itself out by the width it is given
// (840 and more wide, less narrow); the narrow layout is one column at most 580 wide that
// scrolls above a fixed bottom, the wide one two scrolling columns at most 1040 wide in the
// proportion 5 : 6. Also the checkout's style sheet and its small headings.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "Models/customer_model/customer_model.h"

namespace till {

class Navigator;

inline constexpr int kCheckoutWideWidth = 840;
inline constexpr int kNarrowMaxWidth = 580;
inline constexpr int kWideMaxWidth = 1040;

// Calls back when the width crosses kCheckoutWideWidth; the switch waits for the loop's next
// turn so that no layout is rebuilt inside an allocation.
class CheckoutBody : public Gtk::Box {
 public:
  explicit CheckoutBody(std::function<void()> onLayoutChange);
  ~CheckoutBody() override;
  bool wide() const { return wide_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::function<void()> onLayoutChange_;
  bool wide_ = false;
  bool known_ = false;
  sigc::connection pending_;
};

// Two children side by side sharing the width 5 : 6 (spacing between them).
class RatioColumns : public Gtk::Box {
 public:
  RatioColumns(Gtk::Widget& left, Gtk::Widget& right, int spacing);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  Gtk::Widget& left_;
  Gtk::Widget& right_;
  int spacing_;
};

// A vertical column that scrolls, for a layout's content.
Gtk::ScrolledWindow* checkoutScroller(Gtk::Widget& content);
// The narrow layout: the content scrolling, centred, at most 580 wide, the bottom (may be
// null) fixed under it.
Gtk::Widget* narrowCheckout(Gtk::Widget& content, Gtk::Widget* bottom);
// The wide layout: two scrolling columns, centred, at most 1040 wide.
Gtk::Widget* wideCheckout(Gtk::Widget& left, Gtk::Widget& right);

// A section heading ("Customer Information"), an optional icon before it.
Gtk::Widget* checkoutHeading(const std::string& text, const std::string& iconName = "");
// The sale's customer (or none) on both checkout screens; a tap opens the customer list.
Gtk::Widget* checkoutCustomerTile(const std::optional<CustomersData>& customer, Navigator& navigator);
// The wide layout's left column on both checkout screens: "Customer Information" with the
// customer's tile, then "Payment Summary" with the summary card.
Gtk::Widget* checkoutSummaryColumn(Gtk::Widget& customerTile, Gtk::Widget& summary);

// Takes a widget that outlives the layouts out of the one it is in.
void detachFromParent(Gtk::Widget& widget);

// The checkout's style sheet (added once).
void addCheckoutCss();

}  // namespace till
