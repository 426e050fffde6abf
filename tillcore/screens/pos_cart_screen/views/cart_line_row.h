#pragma once
// CartLineRow: the row of one cart line: picture, name, price (the regular one struck through
// beside a special price), the weighed line's weight × unit price, a red "Remove", the
// quantity stepper and the line total with its tax label.
//
// A row shows one line after another as the list scrolls: fill() sets only the parts whose
// text changed, and moveTo() keeps what it shows for another place of the cart.

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Models/cart_model/cart_model.h"

namespace till {

struct CartItemActions {
  std::function<void(std::size_t index)> remove;
  std::function<void(std::size_t index)> increase;
  std::function<void(std::size_t index)> decrease;
};

class CartLineRow : public Gtk::Box {
 public:
  // The context gives the picture and the stepper their theme, taken once.
  CartLineRow(const Gtk::Widget& context, CartItemActions actions);

  // Shows that line as the one at `index` of the cart.
  void fill(const CartModel& line, std::size_t index);
  // Shows the same line at another place: the row's name and its actions follow.
  void moveTo(std::size_t index);
  // Kept hidden for a next line, under a name no line has.
  void putAway();

  // What the row shows (empty before its first fill).
  const std::string& shown() const { return shown_; }
  std::size_t index() const { return index_; }
  // Everything a row shows of a line, each part ended by a character no text holds.
  static std::string shownText(const CartModel& line);

 private:
  CartItemActions actions_;
  std::size_t index_ = 0;
  std::string shown_;
  std::optional<std::string> pictureShown_;
  Gtk::Widget* picture_ = nullptr;
  Gtk::Label name_;
  Gtk::Label regular_;
  Gtk::Label price_;
  Gtk::Label weight_;
  Gtk::Label* quantity_ = nullptr;
  Gtk::Label total_;
};

}  // namespace till
