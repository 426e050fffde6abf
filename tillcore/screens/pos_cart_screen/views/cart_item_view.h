#pragma once
// CartItemView: one row per cart line: picture, name, price (the regular one struck through
// beside a special price), the weighed line's weight × unit price, a red "Remove", the
// quantity stepper and the line total with its tax label.

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "Models/cart_model/cart_model.h"

namespace till {

struct CartItemActions {
  std::function<void(std::size_t index)> remove;
  std::function<void(std::size_t index)> increase;
  std::function<void(std::size_t index)> decrease;
};

Gtk::Widget* CartItemView(const Gtk::Widget& context, const std::vector<CartModel>& lines,
                          CartItemActions actions);

}  // namespace till
