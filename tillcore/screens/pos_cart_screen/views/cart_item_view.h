#pragma once
// CartLinesView: one row per cart line: picture, name, price (the regular one struck through
// beside a special price), the weighed line's weight × unit price, a red "Remove", the
// quantity stepper and the line total with its tax label.
//
// The view stays for the page's life: for new lines, rows whose line is unchanged stay (moved
// up when lines before them went), rows whose line went are dropped, and only a row whose
// shown content changed is built again, so a stepper press or a removal costs one row.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"

namespace till {

struct CartItemActions {
  std::function<void(std::size_t index)> remove;
  std::function<void(std::size_t index)> increase;
  std::function<void(std::size_t index)> decrease;
};

class CartLinesView : public Gtk::Box {
 public:
  // The context gives the pictures and steppers their theme.
  CartLinesView(const Gtk::Widget& context, CartItemActions actions);

  void setLines(const std::vector<CartModel>& lines);
  std::size_t rowCount() const { return rows_.size(); }
  Gtk::Widget* row(std::size_t index) const { return index < rows_.size() ? rows_[index].widget : nullptr; }

 private:
  struct Row {
    std::string shown;  // what the row shows, to tell whether a new line changes it
    bool dark = false;
    Gtk::Widget* widget = nullptr;
    std::shared_ptr<std::size_t> index;  // the line its actions name
  };

  const Gtk::Widget& context_;
  CartItemActions actions_;
  std::vector<Row> rows_;
};

}  // namespace till
