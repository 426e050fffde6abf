/*
 * Builds the widgets and texts that the online and offline order pages share, so both lay out
 * items, prices and notes alike. The pages convert their own models into plain strings first, and
 * these functions only arrange them: packItemList and packPriceDetails append to a body box the
 * page owns, and the others return a new widget to be packed. The widgets are GTK-managed, so each
 * belongs to the container it is added to. addOrderDetailsCss supplies the style classes used
 * here.
 */
#include "screens/pos_order_detail_screen/widgets/order_detail_parts.h"

#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

// The colours starting with @ must be defined by the theme, and the rules under .dark replace the
// light ones. The "odd" class is set by itemRow.
constexpr const char* kDetailsCss = R"css(.order-details-body { padding: 12px 16px 24px 16px; }
.order-detail-heading { font-weight: 700; }
.order-detail-muted { color: @light_muted_text; }
.dark .order-detail-muted { color: @dark_muted_text; }
.order-item { padding: 8px 10px; border-radius: 12px; }
.order-item.odd { background-color: @light_container_faint; }
.dark .order-item.odd { background-color: @dark_container; }
.order-item-amount { font-weight: 600; }
.order-status-box { border-radius: 10px; }
.order-status-box combobox, .order-status-box button, .order-status-box cellview { font-family: Montserrat; font-weight: 500; }
)css";

// Sets plain text, not markup, so names and notes appear exactly as received. Wrapping may break
// inside a word, which keeps a long unbroken text from widening the page.
Gtk::Label* textLabel(const std::string& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (styleClass) addClass(*label, styleClass);
  return label;
}

}  // namespace

std::string itemCountLine(std::size_t count) {
  // Gives "1 item ordered" for 1 and "3 item(s) ordered" for 3; 0 reads "0 item ordered".
  return std::to_string(count) + " item" + (count >= 2 ? "(s)" : "") + " ordered";
}

// The name is joined on its own first, so the space appears only between two present names. With
// first name A, last name B, address lines C and D and city E the result is "A B, C,D, E "; the
// second address line follows its comma without a space.
std::string addressLine(const AddressLineParts& p) {
  // An empty part leaves out its separator too: no " , , , , " for a customer without address.
  const std::string name = joinPresentParts({{"", p.firstName}, {" ", p.lastName}});
  std::string line = joinPresentParts({{"", name},
                                       {", ", p.address1},
                                       {",", p.address2},
                                       {", ", p.city},
                                       {", ", p.state},
                                       {", ", p.country}});
  // The closing space is added only to a line with content, so a customer without an address gives
  // a truly empty string.
  if (!line.empty()) line += " ";
  return line;
}

// The values are matched by position, and since all are strings, swapping two would still compile
// and only show up as a wrong address. Without billing data every part is empty.
AddressLineParts addressParts(const std::optional<Billing>& b) {
  if (!b) return {};
  return {b->fname.value_or(""), b->lname.value_or(""), b->address1.value_or(""), b->address2.value_or(""),
          b->city.value_or(""),  b->state.value_or(""), b->country.value_or("")};
}

// The offline customer's model names its fields differently; mapping it to the same parts lets
// both pages use addressLine. The order of the values matters here as well.
AddressLineParts addressParts(const std::optional<AddressModel>& b) {
  if (!b) return {};
  return {b->firstName.value_or(""), b->lastName.value_or(""), b->address1.value_or(""),
          b->address2.value_or(""),  b->city.value_or(""),     b->state.value_or(""),
          b->country.value_or("")};
}

void addOrderDetailsCss() { addScreenCss("order-details", kDetailsCss); }

Gtk::Widget* placedOnBlock(const std::string& date) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  box->pack_start(*textLabel("Placed On", "order-detail-muted"), false, false);
  auto* value = textLabel(date, "body-large");
  value->set_name("placedOn");
  box->pack_start(*value, false, false);
  return box;
}

Gtk::Label* detailHeading(const std::string& text, const std::string& name) {
  auto* label = textLabel(text, "order-detail-heading");
  addClass(*label, "body-large");
  label->set_name(name);
  label->set_margin_top(8);
  label->set_margin_bottom(4);
  return label;
}

// index counts from 0, so the second, fourth and later even-placed rows get the "odd" background.
// It is also part of the widget's name: the first row is "orderItem 0".
Gtk::Widget* itemRow(const std::string& name, const std::string& quantity, const std::string& amount,
                     int index) {
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_name("orderItem " + std::to_string(index));
  addClass(*box, "order-item");
  if (index % 2 == 1) addClass(*box, "odd");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = textLabel(name);
  title->set_name("itemName");
  // The three-line limit takes effect only together with wrapping, which textLabel turned on, and
  // the ellipsis set next; without either, a long name would not be cut at three lines.
  title->set_lines(3);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  column->pack_start(*title, false, false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* qty = textLabel("Qty: " + quantity, "order-detail-muted");
  qty->set_name("itemQty");
  row->pack_start(*qty, true, true);
  auto* price = Gtk::make_managed<Gtk::Label>();
  price->set_text(amount);
  price->set_name("itemAmount");
  addClass(*price, "order-item-amount");
  row->pack_end(*price, false, false);
  column->pack_start(*row, false, false);
  box->add(*column);
  return box;
}

// Counts lines, not units: two lines with quantities 3 and 4 read "2 item(s) ordered". An empty
// list still gets its count line and an empty, named box.
void packItemList(Gtk::Box& body, const std::vector<ItemLine>& lines, const std::string& listName) {
  auto* count = Gtk::make_managed<Gtk::Label>(itemCountLine(lines.size()));
  count->set_name("itemCount");
  count->set_xalign(0);
  addClass(*count, "order-detail-heading");
  body.pack_start(*count, false, false, 4);
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  items->set_name(listName);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    items->pack_start(*itemRow(lines[i].name, lines[i].quantity, lines[i].amount, static_cast<int>(i)), false,
                      false);
  }
  body.pack_start(*items, false, false);
}

// prices must not have a parent yet, as GTK allows a widget only one. context is needed just for
// the dividers.
void packPriceDetails(Gtk::Box& body, const Gtk::Widget& context, Gtk::Widget& prices) {
  body.pack_start(*appDivider(context, 16), false, false);
  body.pack_start(*detailHeading("Price Details", "priceDetailsHeading"), false, false);
  body.pack_start(prices, false, false);
  body.pack_start(*appDivider(context, 16), false, false);
}

Gtk::Widget* priceItemPairView(const std::string& label, const std::string& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The label becomes part of the widget's name, as in "priceRow Total", so rewording a label also
  // changes the name by which the row can be found.
  row->set_name("priceRow " + label);
  auto* left = textLabel(label, "order-detail-muted");
  row->pack_start(*left, true, true);
  auto* right = Gtk::make_managed<Gtk::Label>();
  right->set_text(value);
  right->set_name("priceValue");
  right->set_xalign(1);
  row->pack_end(*right, false, false);
  row->set_margin_top(3);
  row->set_margin_bottom(3);
  return row;
}

Gtk::Widget* notesBlock(const Gtk::Widget& context, const NotesContent& content) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  box->set_name("notesBlock");
  auto pair = [box](const std::string& label, const std::string& value, const std::string& name) {
    box->pack_start(*textLabel(label, "order-detail-muted"), false, false, 2);
    auto* v = textLabel(value);
    v->set_name(name);
    box->pack_start(*v, false, false);
  };
  // An empty note drops its whole section, heading and divider included, while the payment section
  // below is always built, even with empty values.
  if (!content.note.empty()) {
    box->pack_start(*detailHeading("Customer Notes", "customerNotesHeading"), false, false);
    pair("Notes", content.note, "orderNote");
    box->pack_start(*appDivider(context, 16), false, false);
  }
  box->pack_start(*detailHeading("Payment Information", "paymentInformationHeading"), false, false);
  pair("Email", content.email, "orderEmail");
  pair("Telephone", content.phone, "orderPhone");
  pair("Billing Address", content.address, "billingAddress");
  return box;
}

Gtk::Widget* detailsScroller(Gtk::Widget& body, const std::string& name) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name(name);
  // With no horizontal scrolling the content has to fit the width, which is why the labels above
  // wrap.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* bounded = Gtk::make_managed<MaxWidthBin>(900);
  // Limits how wide the body may grow, so that on a large display labels and amounts do not drift
  // far apart.
  bounded->add(body);
  scroller->add(*bounded);
  return scroller;
}

Gtk::Widget* accentButton(const std::string& text, const std::string& name, std::function<void()> action) {
  // Uses only the second button of the pair: the first gets no label and an empty action.
  auto* box = BottomPairButtons(std::nullopt, text, {}, std::move(action), 1);
  // The name goes to the box's children, not to the box, so a lookup by name finds the button
  // itself.
  for (Gtk::Widget* child : box->get_children()) child->set_name(name);
  box->set_margin_top(10);
  return box;
}

}  // namespace till
