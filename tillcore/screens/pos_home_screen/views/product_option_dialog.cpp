/*
 * Turns a variable product into one cart request. Every drop-down reports to choose(), which
 * records the pick and looks for the matching variation again, while the step buttons rewrite the
 * quantity entry. addToCart() reads the match and the entry's text, builds the product and hands
 * it to the callback before it pops the route. The close button and addToCart() share done_, so
 * whichever ends the dialog first makes the other do nothing.
 */
#include "screens/pos_home_screen/views/product_option_dialog.h"

#include <nlohmann/json.hpp>

#include "app_widgets/app_widgets.h"
#include "app_widgets/list_drop_down.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"

namespace till {
namespace {

constexpr int kOptionListHeight = 200;

constexpr const char* kOptionCss =
    R"css(.option-dialog { background-color: @light_card; border-radius: 12px; padding: 16px; }
.dark .option-dialog { background-color: @dark_card; }
.option-title { font-size: 17px; font-weight: 600; }
.option-label { font-weight: 500; }
.option-qty entry { min-width: 48px; }
.option-dialog .list-drop-down { padding: 6px 10px; }
)css";

}  // namespace

PosConfigurableProductView::PosConfigurableProductView(RouteContext& context, HomeData product,
                                                       std::function<void(HomeData)> onAdd)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      navigator_(context.navigator()),
      product_(std::move(product)),
      onAdd_(std::move(onAdd)) {
  addScreenCss("productOption", kOptionCss);
  setUpDialogCard(*this, "posConfigurableProductView", "option-dialog", 380);
  consoleLine("Here it is");

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  top->pack_start(*dialogHeading("Select Product Option", "option-title"), true, true);
  auto* close = iconButton("optionClose", "window-close-symbolic", "Close", Gtk::ICON_SIZE_BUTTON);
  // done_ is set before the pop, so neither a second click nor a press of "Add To Cart" after the
  // close can pop the navigator again.
  close->signal_clicked().connect([this] {
    if (done_) return;
    done_ = true;
    navigator_.pop();
  });
  top->pack_start(*close, false, false);
  pack_start(*top, false, false);

  for (const ProductAttribute& attribute : visibleAttributes(product_)) {
    auto* name = Gtk::make_managed<Gtk::Label>(attribute.name);
    name->set_xalign(0);
    addClass(*name, "option-label");
    pack_start(*name, false, false);
    // The callback runs long after this loop, so it holds its own copy of the key, not a reference
    // to the attribute.
    std::string key = attribute.key;
    auto* dropDown = Gtk::make_managed<ListDropDown>(
        "Select " + attribute.name + " Options", attribute.options, kOptionListHeight,
        [this, key](const std::string& value) { choose(key, value); });
    dropDown->set_name("attribute " + attribute.key);
    pack_start(*dropDown, false, false);
  }

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* qty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  addClass(*qty, "option-qty");
  auto* qtyLabel = Gtk::make_managed<Gtk::Label>("Qty");
  qty->pack_start(*qtyLabel, false, false);
  auto* minus = Gtk::make_managed<Gtk::Button>("−");
  minus->set_name("optionMinus");
  setAccessibleName(*minus, "Decrease quantity");
  minus->signal_clicked().connect([this] { step(-1); });
  // The entry's text, not count_, is what addToCart() reads, so a typed quantity counts even when
  // no step button was pressed.
  quantity_.set_name("optionQuantity");
  quantity_.set_text("1");
  quantity_.set_alignment(0.5);
  quantity_.set_width_chars(4);
  auto* plus = Gtk::make_managed<Gtk::Button>("+");
  plus->set_name("optionPlus");
  setAccessibleName(*plus, "Increase quantity");
  plus->signal_clicked().connect([this] { step(1); });
  qty->pack_start(*minus, false, false);
  qty->pack_start(quantity_, false, false);
  qty->pack_start(*plus, false, false);
  row->pack_start(*qty, false, false);
  ElevatedButtonOptions options;
  options.height = 40;
  auto* add = appElevatedButton([this] { addToCart(); }, "Add To Cart", options);
  add->set_name("optionAddToCart");
  row->pack_start(*add, true, true);
  pack_start(*row, false, false);
  show_all_children();
}

void PosConfigurableProductView::choose(const std::string& key, const std::string& value) {
  chooseAttribute(selectedAttributes_, key, value);
  // Looked up again from all picks so far: a pick that matches nothing also clears an earlier
  // match, and addToCart() then returns at once.
  selectedVariation_ = checkVariation(product_, selectedAttributes_);
  nlohmann::ordered_json chosen = nlohmann::ordered_json::object();
  for (const auto& [k, v] : selectedAttributes_) chosen[k] = v;
  consoleLine("selectedAtr  -----------> " + chosen.dump());
  consoleLine("selected option -----------> " +
              (selectedVariation_ ? selectedVariation_->textForm() : "null"));
}

void PosConfigurableProductView::step(int by) {
  // The entry may have been edited by hand since the last step, so its text goes in along with the
  // last count. The result is written to both, which brings them back in line.
  count_ = steppedQuantity(quantity_.get_text(), count_, by);
  quantity_.set_text(std::to_string(count_));
}

void PosConfigurableProductView::addToCart() {
  if (done_ || !selectedVariation_) return;
  std::optional<std::int64_t> quantity = optionQuantity(quantity_.get_text());
  // The dialog stays open without a message, and done_ is still false, so the cashier can correct
  // the entry and press again.
  if (!quantity) return;
  std::optional<HomeData> prepared;
  // A failure here must not leave the click handler. It leaves prepared empty, which the next step
  // turns into kIncompleteProductText, shown like any other refusal.
  try {
    prepared = productWithVariation(product_, *selectedVariation_, selectedAttributes_, *quantity);
  } catch (const std::exception& e) {
    consoleLine(std::string("The chosen variation makes no product: ") + e.what());
  }
  std::optional<std::string> refusal =
      prepared ? cartLineRefusal(*prepared) : std::optional<std::string>(kIncompleteProductText);
  if (refusal) {
    // The dialog stays: the cashier may choose another variation.
    ShowToast::showErrorToast(*this, *refusal);
    return;
  }
  // Set before the callback, so nothing that onAdd_ sets off can add the product a second time.
  // The pop comes last because this view belongs to the route being closed, and no member is used
  // after it.
  done_ = true;
  if (onAdd_) onAdd_(std::move(*prepared));
  navigator_.pop();
}

Task<std::any> showProductOptionDialog(Navigator& navigator, HomeData product,
                                       std::function<void(HomeData)> onAdd) {
  return showAppDialog(navigator, "posConfigurableProductView", true,
                       [product = std::move(product),
                        onAdd = std::move(onAdd)](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
                         // product and onAdd are copied, not moved: the captures of a lambda that
                         // is not mutable are const.
                         return std::make_unique<PosConfigurableProductView>(context, product, onAdd);
                       });
}

}  // namespace till
