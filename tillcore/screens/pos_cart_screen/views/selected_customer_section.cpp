#include "screens/pos_cart_screen/views/selected_customer_section.h"

#include "app_widgets/app_widgets.h"
#include "platform/async/safe_call.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {

Gtk::Widget* SelectedCustomerTile(const std::optional<CustomersData>& customer, std::function<void()> onTap) {
  const CustomerTileTexts texts = customerTileTexts(customer);
  auto* tile = Gtk::make_managed<Gtk::Button>();
  tile->set_name("selectedCustomerTile");
  addClass(*tile, "cart-customer-tile");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* badge = Gtk::make_managed<Gtk::Label>(texts.badge);
  badge->set_name("customerBadge");
  badge->set_size_request(40, 40);
  addClass(*badge, "cart-customer-badge");
  row->pack_start(*badge, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(texts.name);
  name->set_name("customerName");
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
  row->pack_start(*column, true, true);
  auto* action = Gtk::make_managed<Gtk::Label>(texts.action);
  action->set_name("customerAction");
  addClass(*action, "cart-primary-text");
  row->pack_end(*action, false, false);
  tile->add(*row);
  tile->signal_clicked().connect([onTap] { safeCall("Customer tile", onTap); });
  tile->show_all();
  return tile;
}

}  // namespace till
