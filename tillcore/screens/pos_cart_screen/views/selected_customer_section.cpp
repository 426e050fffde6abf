/*
 * Builds the customer tile as one button from texts worked out by customerTileTexts(). The tile
 * keeps no link to the customer it was built from, so a changed customer needs a new tile. The
 * stylesheet is registered on each call, before the widgets are made, and the class names set
 * below tie them to its rules.
 */
#include "screens/pos_cart_screen/views/selected_customer_section.h"

#include "app_widgets/app_widgets.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {
namespace {

// The tile's own rules, so that every screen showing it has them. Its grey and primary texts
// are deepened (or lightened) as little as the tile's ground needs to read.
constexpr const char* kCustomerTileCss =
    R"css(.cart-customer-tile { background-image: none; background-color: @light_container; border: none; border-radius: 10px; padding: 10px 12px; margin: 10px 16px 4px 16px; }
.dark .cart-customer-tile { background-color: @dark_container; }
.cart-customer-tile label { text-shadow: none; color: @black; }
.dark .cart-customer-tile label { color: @white; }
.cart-customer-tile label.cart-small-label { font-size: 12px; }
.cart-customer-tile label.cart-grey { color: @light_grey_text; }
.dark .cart-customer-tile label.cart-grey { color: @dark_grey_text; }
.cart-customer-tile label.cart-customer-badge { color: @primary_ink; }
.cart-customer-tile label.cart-primary-text { font-weight: 600; color: @light_primary_text; }
.dark .cart-customer-tile label.cart-primary-text { color: @dark_primary_text; }
.cart-customer-badge { background-color: @primary; border-radius: 20px; font-weight: 700; font-size: 18px; }
.cart-customer-name { font-weight: 600; }
.cart-customer-tile.checkout-tile { margin: 4px 0; }
)css";

}  // namespace

// The returned button is managed: the container it is added to takes over its lifetime, so the
// caller must put it in one.
Gtk::Widget* SelectedCustomerTile(const std::optional<CustomersData>& customer, std::function<void()> onTap) {
  addScreenCss("customerTile", kCustomerTileCss);
  // An absent customer is handled in there, which is why the code below has no branch for it.
  const CustomerTileTexts texts = customerTileTexts(customer);
  auto* tile = Gtk::make_managed<Gtk::Button>();
  tile->set_name("selectedCustomerTile");
  addClass(*tile, "cart-customer-tile");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* badge = Gtk::make_managed<Gtk::Label>(texts.badge);
  badge->set_name("customerBadge");
  // With the stylesheet's radius of 20, a 40 by 40 badge is a circle; a text needing more width
  // would stretch it into a pill.
  badge->set_size_request(40, 40);
  addClass(*badge, "cart-customer-badge");
  row->pack_start(*badge, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(texts.name);
  name->set_name("customerName");
  // A long name is cut with an ellipsis, which leaves the "Customer" tag beside it whole.
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_xalign(0);
  addClass(*name, "cart-customer-name");
  auto* tag = Gtk::make_managed<Gtk::Label>("Customer");
  addClass(*tag, "cart-small-label");
  nameRow->pack_start(*name, false, false);
  nameRow->pack_start(*tag, false, false);
  auto* second = Gtk::make_managed<Gtk::Label>(texts.secondLine);
  second->set_name("customerSecondLine");
  second->set_xalign(0);
  second->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*second, "cart-grey");
  column->pack_start(*nameRow, false, false);
  column->pack_start(*second, false, false);
  // The column takes the spare width, which holds the action text at the far end of the tile.
  row->pack_start(*column, true, true);
  auto* action = Gtk::make_managed<Gtk::Label>(texts.action);
  action->set_name("customerAction");
  addClass(*action, "cart-primary-text");
  row->pack_end(*action, false, false);
  tile->add(*row);
  // The callback is copied into the handler, so it lives as long as the button does. Whatever it
  // captures must live that long too.
  tile->signal_clicked().connect([onTap] { safeCall("Customer tile", onTap); });
  tile->show_all();
  return tile;
}

}  // namespace till
