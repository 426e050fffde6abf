#pragma once
// PosConfigurableProductView: "Select Product Option", the modal dialog that turns a variable
// product into one of its variations: one drop-down per visible attribute, the quantity with
// − and +, and "Add To Cart", which hands onAdd a copy of the product with the variation
// chosen, just before the dialog closes. The close button, Escape and a click beside it
// close it without a call.

#include <gtkmm.h>

#include <any>
#include <functional>
#include <optional>

#include "Models/home_model/home_model.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"

namespace till {

class PosConfigurableProductView : public Gtk::Box {
 public:
  PosConfigurableProductView(RouteContext& context, HomeData product, std::function<void(HomeData)> onAdd);

  void choose(const std::string& key, const std::string& value);
  void step(int by);
  // "Add To Cart": nothing while no variation matches or the quantity is not a whole number
  // of at least 1.
  void addToCart();
  const std::optional<JsonValue>& selectedVariation() const { return selectedVariation_; }
  Gtk::Entry& quantityField() { return quantity_; }

 private:
  Navigator& navigator_;
  HomeData product_;
  std::function<void(HomeData)> onAdd_;
  ChosenAttributes selectedAttributes_;
  std::optional<JsonValue> selectedVariation_;
  std::int64_t count_ = 1;
  Gtk::Entry quantity_;
  bool done_ = false;
};

Task<std::any> showProductOptionDialog(Navigator& navigator, HomeData product,
                                       std::function<void(HomeData)> onAdd);

}  // namespace till
