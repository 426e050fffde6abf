#pragma once
// The parts both order details pages are made of: the count line, the item rows with their
// odd-row tint, the label-value rows of the price view, the headings and the notes block with
// the address line. Server and stored texts are shown as plain text.

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "Models/customer_model/customer_model.h"
#include "Models/order_model/order_model.h"

namespace till {

// "1 item ordered", "3 item(s) ordered", "0 item ordered".
std::string itemCountLine(std::size_t count);

// The billing address line: first and last name, ", " address 1, "," address 2, ", " city,
// ", " state, ", " country and a space; an empty part is left out with its separator, and
// an address without any part gives "".
struct AddressLineParts {
  std::string firstName, lastName, address1, address2, city, state, country;
};
std::string addressLine(const AddressLineParts& parts);
AddressLineParts addressParts(const std::optional<Billing>& billing);
AddressLineParts addressParts(const std::optional<AddressModel>& billing);

// A page's style rules (tints, headings, the buttons' column), added once.
void addOrderDetailsCss();

// "Placed On" over the date.
Gtk::Widget* placedOnBlock(const std::string& date);
// A heading of the page ("Price Details", "Customer Notes", "Payment Information").
Gtk::Label* detailHeading(const std::string& text, const std::string& name);
// One item: its name (three lines at most), "Qty: <n>" and the amount; odd rows tinted.
Gtk::Widget* itemRow(const std::string& name, const std::string& quantity, const std::string& amount,
                     int index);
// One line of the item list, as shown.
struct ItemLine {
  std::string name;
  std::string quantity;
  std::string amount;
};
// Packs the count line and, under it, the item rows in a box named `listName`.
void packItemList(Gtk::Box& body, const std::vector<ItemLine>& lines, const std::string& listName);
// Packs the "Price Details" heading over the page's price view, each side of it a divider.
void packPriceDetails(Gtk::Box& body, const Gtk::Widget& context, Gtk::Widget& prices);
// A row of the price view: the label at the left, the value at the right.
Gtk::Widget* priceItemPairView(const std::string& label, const std::string& value);

struct NotesContent {
  std::string note;  // "Customer Notes" only when not empty
  std::string email;
  std::string phone;
  std::string address;
};
// The notes block: customer notes, then the payment information.
Gtk::Widget* notesBlock(const Gtk::Widget& context, const NotesContent& content);

// The page's body, held to the page's width, in a vertical scroller named `name`.
Gtk::Widget* detailsScroller(Gtk::Widget& body, const std::string& name);

// The page's one-button column in the accent colour.
Gtk::Widget* accentButton(const std::string& text, const std::string& name, std::function<void()> action);

}  // namespace till
