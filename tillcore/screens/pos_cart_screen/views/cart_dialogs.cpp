/*
 * Builds the cart page's three input dialogs: discount, hold note and custom product. Each one
 * checks its fields on confirmation, stays open when they are not valid, and otherwise hands the
 * typed text to its callback and then pops itself off the navigator. The texts go out as typed;
 * turning them into amounts, lines or events is left to the caller.
 */
#include "screens/pos_cart_screen/views/cart_dialogs.h"

#include "app_widgets/dialogs.h"
#include "helper/app_text_field.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {

// The chooser sits inside the amount field as its suffix. Its ids equal the visible texts, so the
// callback receives exactly "Percent" or "Fixed".
std::unique_ptr<Gtk::Widget> discountDialogBox(RouteContext& dialog, std::optional<Color> fillColor,
                                               std::function<void(std::string, std::string)> onApply) {
  auto* kind = Gtk::make_managed<Gtk::ComboBoxText>();
  kind->set_name("discountKind");
  kind->append("Percent", "Percent");
  kind->append("Fixed", "Fixed");
  kind->set_active_id("Percent");
  AppTextFieldOptions options;
  options.hintText = "Type Here";
  options.isRequired = true;
  options.borderRequired = false;
  options.fillColor = fillColor;
  options.suffix = kind;
  auto* amount = Gtk::make_managed<AppTextField>(false, options);
  amount->set_name("discountAmount");
  Navigator* navigator = &dialog.navigator();
  auto apply = [navigator, amount, kind, onApply] {
    // For a single field validate gives something truthy when there is an error, so true means
    // stop here. The form in customProductDialog answers the other way round.
    if (amount->validate()) return;
    // The widgets are read before the pop, since closing the dialog may destroy them.
    onApply(kind->get_active_id(), amount->text());
    navigator->pop();
  };
  // Enter in the amount field takes the same path as the "Apply" button, checks included.
  amount->entry()->signal_activate().connect(apply);
  // "Delete" only closes the dialog; a discount already applied to the sale is not touched.
  return buildAppDialogCard({"discountDialog", "Apply discount to sale", "", DialogButton{"Apply", apply},
                             DialogButton{"Delete", [navigator] { navigator->pop(); }}},
                            amount);
}

// The note is required, so an empty one keeps the dialog open. The field is four lines high, and
// confirming is wired to the button alone.
std::unique_ptr<Gtk::Widget> ShowHoldCartAlert(RouteContext& dialog,
                                               std::function<void(std::string)> onHold) {
  AppTextFieldOptions options;
  options.labelText = "Add Hold Note Here";
  options.hintText = "Add Hold Note Here";
  options.isRequired = true;
  options.minLine = 4;
  options.maxLine = 4;
  auto* note = Gtk::make_managed<AppTextField>(false, options);
  note->set_name("holdNote");
  Navigator* navigator = &dialog.navigator();
  auto hold = [navigator, note, onHold] {
    if (note->validate()) return;
    onHold(note->text());
    navigator->pop();
  };
  return buildAppDialogCard({"holdCartAlert", "", "", DialogButton{"Hold Cart", hold},
                             DialogButton{"Cancel", [navigator] { navigator->pop(); }}},
                            note);
}

std::unique_ptr<Gtk::Widget> customProductDialog(RouteContext& dialog,
                                                 Glib::RefPtr<Gtk::EntryBuffer> nameBuffer,
                                                 Glib::RefPtr<Gtk::EntryBuffer> priceBuffer,
                                                 std::function<void(std::string, std::string)> onAdd) {
  // The form is shared because the "ADD" action is copied into the dialog card and must keep it
  // alive after this function returns.
  auto form = std::make_shared<AppForm>();
  AppTextFieldOptions nameOptions;
  // The field writes straight into the caller's buffer, so its text outlives the dialog and is
  // there again at the next opening.
  nameOptions.controller = nameBuffer;
  nameOptions.labelText = "Product Name";
  nameOptions.hintText = "Product Name";
  nameOptions.isRequired = true;
  nameOptions.validation = [](const std::string& t) { return validateCustomName(t); };
  auto* name = Gtk::make_managed<AppTextField>(false, nameOptions);
  name->set_name("customProductName");
  AppTextFieldOptions priceOptions;
  priceOptions.controller = priceBuffer;
  priceOptions.labelText = "Product Price";
  priceOptions.hintText = "Product Price";
  priceOptions.isRequired = true;
  priceOptions.inputType = InputType::Number;
  priceOptions.validation = [](const std::string& t) { return validateCustomPrice(t); };
  auto* price = Gtk::make_managed<AppTextField>(false, priceOptions);
  price->set_name("customProductPrice");
  form->add(*name);
  form->add(*price);
  auto* fields = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  fields->pack_start(*name, false, false);
  fields->pack_start(*price, false, false);
  Navigator* navigator = &dialog.navigator();
  auto add = [navigator, form, name, price, onAdd] {
    // Here true means that both fields passed.
    if (!form->validate()) return;
    onAdd(name->text(), price->text());
    navigator->pop();
  };
  // "Cancel" is the first button on this card, unlike the other two dialogs, where the confirming
  // button comes first.
  return buildAppDialogCard(
      {"customProductDialog", "Add New Custom Product", "",
       DialogButton{"Cancel", [navigator] { navigator->pop(); }}, DialogButton{"ADD", add}},
      fields);
}

}  // namespace till
