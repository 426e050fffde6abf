#include "screens/pos_home_screen/views/product_card.h"

#include "Models/json_record.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/async/safe_call.h"
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"

namespace till {
namespace {

constexpr double kTileAspect = 0.68;

std::string valueText(const JsonValue& v) { return v.isNull() ? std::string() : v.textForm(); }

Gtk::Label* label(const std::string& text, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  if (styleClass) addClass(*l, styleClass);
  return l;
}

void setText(Gtk::Label& l, const std::string& text) {
  // An unchanged text keeps its layout (no new measure, no redraw).
  if (l.get_text() != text) l.set_text(text);
}

double productWeight(const HomeData& p) {
  return p.weight.isNull() ? 0 : record::numberOfTextForm(p.weight).value_or(0);
}

Gtk::Button* flatButton(const std::string& name) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  return b;
}

Gtk::Label* titleLabel() {
  auto* title = label("", "product-title");
  title->set_name("productTitle");
  title->set_line_wrap(true);
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  return title;
}

// A name changes the part's style node: set only when it differs.
void rename(Gtk::Widget& part, const char* name) {
  if (part.get_name() != name) part.set_name(name);
}

// Shows or hides a part that is kept for later products. A hidden part carries no name, so
// finding a part by its name means it is there for the cashier.
void reveal(Gtk::Widget& part, const char* name, bool on) {
  if (on) {
    rename(part, name);
    part.show();
  } else if (part.get_visible() || !part.get_name().empty()) {
    part.hide();
    part.set_name("");
  }
}

void setIcon(Gtk::Image& image, const char* icon) {
  const Glib::ustring name(icon);
  if (image.get_icon_name() != name) image.set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
}

void setClass(Gtk::Widget& widget, const char* styleClass, bool on) {
  auto style = widget.get_style_context();
  if (style->has_class(styleClass) == on) return;
  if (on) {
    style->add_class(styleClass);
  } else {
    style->remove_class(styleClass);
  }
}

Gtk::Image* iconImage(const char* icon) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  return image;
}

}  // namespace

ProductCard::ProductCard(bool grid, const ProductCardActions& actions) : grid_(grid), actions_(actions) {
  // Input only: the card paints nothing of its own, and a drawn window per card costs.
  set_visible_window(false);
  if (grid_) {
    buildGrid();
  } else {
    buildList();
  }
}

void ProductCard::buildList() {
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  addClass(*body_, "product-card");
  add(*body_);

  picturePanel_ = Gtk::make_managed<Gtk::Overlay>();
  picture_ = ImageView(*body_, std::nullopt, 72, 72, PictureFit::Cover);
  picturePanel_->add(*picture_);
  body_->pack_start(*picturePanel_, false, false);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  middle->set_valign(Gtk::ALIGN_CENTER);
  title_ = titleLabel();
  middle->pack_start(*title_, false, false);
  buildPriceAndWeight(*middle);
  body_->pack_start(*middle, true, true);

  actionsSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  actionsSlot_->set_valign(Gtk::ALIGN_CENTER);
  body_->pack_start(*actionsSlot_, false, false);
  buildStockMark();
}

void ProductCard::buildGrid() {
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  addClass(*body_, "product-tile");
  add(*body_);

  picturePanel_ = Gtk::make_managed<Gtk::Overlay>();
  addClass(*picturePanel_, "picture-panel");
  // Any height above 60 gives the large placeholder icon; fill sets the tile's own size.
  picture_ = ImageView(*body_, std::nullopt, 100, 100, PictureFit::Contain);
  picturePanel_->add(*picture_);
  body_->pack_start(*picturePanel_, false, false);

  auto* lower = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  lower->set_margin_start(8);
  lower->set_margin_end(8);
  lower->set_margin_bottom(8);
  title_ = titleLabel();
  title_->set_max_width_chars(1);
  lower->pack_start(*title_, false, false);
  buildPriceAndWeight(*lower);
  lower->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
  actionsSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  lower->pack_start(*actionsSlot_, false, false);
  body_->pack_start(*lower, true, true);
  buildStockMark();

  kindMark_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  addClass(*kindMark_, "kind-mark");
  kindIcon_ = Gtk::make_managed<Gtk::Image>();
  kindIcon_->set_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_MENU);
  kindText_ = Gtk::make_managed<Gtk::Label>();
  kindMark_->pack_start(*kindIcon_, false, false);
  kindMark_->pack_start(*kindText_, false, false);
  kindMark_->set_halign(Gtk::ALIGN_END);
  kindMark_->set_valign(Gtk::ALIGN_START);
  kindMark_->set_margin_end(4);
  kindMark_->set_margin_top(4);
  kindText_->show();
  kindMark_->set_no_show_all(true);
  picturePanel_->add_overlay(*kindMark_);

  signal_button_release_event().connect([this](GdkEventButton* e) { return onRelease(e); });
}

void ProductCard::buildPriceAndWeight(Gtk::Box& column) {
  auto* price = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  price->set_name("priceBlock");
  priceLabel_ = label("");
  specialLabel_ = label("", "product-special");
  // Shown only by fill: the card's show_all leaves them as they are.
  specialLabel_->set_no_show_all(true);
  price->pack_start(*priceLabel_, false, false);
  price->pack_start(*specialLabel_, false, false);
  column.pack_start(*price, false, false);
  weight_ = label("", "product-small");
  weight_->set_no_show_all(true);
  column.pack_start(*weight_, false, false);
}

void ProductCard::buildStockMark() {
  stockMark_ = Gtk::make_managed<Gtk::Label>();
  addClass(*stockMark_, "stock-mark");
  stockMark_->set_halign(Gtk::ALIGN_START);
  stockMark_->set_valign(Gtk::ALIGN_START);
  stockMark_->set_margin_start(4);
  stockMark_->set_margin_top(4);
  stockMark_->set_no_show_all(true);
  picturePanel_->add_overlay(*stockMark_);
}

void ProductCard::fill(SharedProduct product, std::int64_t quantity, double lowStockThreshold,
                       int tileWidth) {
  if (grid_ && tileWidth != tileWidth_) {
    tileWidth_ = tileWidth;
    const int pictureHeight = static_cast<int>(tileWidth_ / kTileAspect / 2);
    set_size_request(tileWidth_, static_cast<int>(tileWidth_ / kTileAspect));
    picturePanel_->set_size_request(-1, pictureHeight);
    picture_->set_size_request(tileWidth_ - 8, pictureHeight - 8);
  }
  if (product == product_ && quantity == quantity_ && lowStockThreshold == threshold_) return;
  const bool sameProduct = product == product_;
  product_ = std::move(product);
  quantity_ = quantity;
  threshold_ = lowStockThreshold;
  if (!sameProduct) {
    const HomeData& p = *product_;
    set_name((grid_ ? "productTile " : "productCard ") + std::to_string(p.productId.value_or(0)));
    showImageViewPicture(*picture_, p.extractHtml());
    setText(*title_, p.title.value_or(""));
    showPrice();
    showWeight();
    showKindMark();
  }
  showStockMark();
  showActions();
}

void ProductCard::setQuantity(std::int64_t quantity) {
  if (!product_ || quantity == quantity_) return;
  quantity_ = quantity;
  showActions();
}

void ProductCard::release() {
  // The catalogue stays alive as long as a card holds one of its products.
  product_.reset();
  set_name("");
}

bool ProductCard::inCart() const { return quantity_ >= 1 && !isConfigurable(*product_); }

bool ProductCard::outOfStock() const {
  return stockStatus(product_->stock, threshold_) == StockStatus::outOfStock;
}

void ProductCard::showStockMark() {
  StockStatus status = stockStatus(product_->stock, threshold_);
  const bool out = status == StockStatus::outOfStock;
  if (status != StockStatus::inStock) {
    setText(*stockMark_, out ? "Out of stock" : "Low stock");
    setClass(*stockMark_, "stock-out", out);
    setClass(*stockMark_, "stock-low", !out);
  }
  reveal(*stockMark_, "stockMark", status != StockStatus::inStock);
}

void ProductCard::showKindMark() {
  if (!grid_) return;
  const bool options = isConfigurable(*product_);
  const bool weighted = !options && product_->isWeighted();
  if (options || weighted) {
    kindIcon_->set_visible(options);
    setText(*kindText_, options ? "Options" : "Weight");
  }
  reveal(*kindMark_, options ? "optionsMark" : "weightMark", options || weighted);
}

void ProductCard::showPrice() {
  const HomeData& p = *product_;
  const int shape = p.hasSpecialPrice() ? 2 : 1;
  if (shape != priceShape_) {
    // One label changes its role (price or struck-through old price); the special price is
    // shown beside it or hidden.
    if (priceShape_ != -1)
      setClass(*priceLabel_, priceShape_ == 2 ? "product-old-price" : "product-price", false);
    setClass(*priceLabel_, shape == 2 ? "product-old-price" : "product-price", true);
    rename(*priceLabel_, shape == 2 ? "oldPrice" : "price");
    auto attrs = Pango::AttrList();
    if (shape == 2) {
      auto strike = Pango::Attribute::create_attr_strikethrough(true);
      attrs.insert(strike);
    }
    priceLabel_->set_attributes(attrs);
    priceShape_ = shape;
  }
  setText(*priceLabel_, formatPrice(valueText(p.price)));
  if (shape == 2) setText(*specialLabel_, formatPrice(valueText(p.special)));
  reveal(*specialLabel_, "specialPrice", shape == 2);
}

void ProductCard::showWeight() {
  const HomeData& p = *product_;
  const bool weighed = productWeight(p) > 0;
  if (weighed) {
    std::string text = valueText(p.weight) + " " + p.weightUnit.value_or("");
    setText(*weight_, grid_ ? text : "Product Weight: " + text);
  }
  reveal(*weight_, "weightLine", weighed);
}

void ProductCard::showActions() {
  const bool configurable = isConfigurable(*product_);
  if (grid_) {
    setClass(*body_, "in-cart", inCart());
    gridActions(inCart() ? 's' : outOfStock() ? 'u' : configurable ? 'c' : 'a');
  } else {
    listActions(quantity_ != 0 && !configurable ? 's' : configurable ? 'c' : 'a');
  }
}

void ProductCard::makeAddButton() {
  add_ = Gtk::make_managed<Gtk::Button>();
  add_->set_focus_on_click(false);
  addClass(*add_, "add-button");
  if (grid_) add_->set_size_request(-1, 34);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_halign(Gtk::ALIGN_CENTER);
  addPlainIcon_ = iconImage("list-add-symbolic");
  // For a product with options the list shows its own picture, the tile a system icon.
  if (grid_) {
    addOptionsIcon_ = iconImage("preferences-system-symbolic");
  } else {
    addOptionsIcon_ = Gtk::make_managed<TintedIcon>("assets/images/configurable_icon.png", 16, 16);
  }
  addText_ = Gtk::make_managed<Gtk::Label>("Add");
  row->pack_start(*addPlainIcon_, false, false);
  row->pack_start(*addOptionsIcon_, false, false);
  row->pack_start(*addText_, false, false);
  row->show();
  addText_->show();
  add_->add(*row);
  add_->set_no_show_all(true);
  add_->signal_clicked().connect([this] {
    safeCall("Add", [this] {
      SharedProduct p = product_;
      if (p) actions_.add(*p);
    });
  });
  actionsSlot_->pack_start(*add_, false, false);
}

void ProductCard::showAdd(char kind) {
  const bool shown = kind == 'a' || kind == 'c';
  if (shown) {
    if (!add_) makeAddButton();
    addPlainIcon_->set_visible(kind == 'a');
    addOptionsIcon_->set_visible(kind == 'c');
    // The list says "Add" for both kinds.
    setText(*addText_, grid_ && kind == 'c' ? "Select" : "Add");
  }
  if (add_) reveal(*add_, "addButton", shown);
}

void ProductCard::step(int direction) {
  // Stepped from the quantity shown.
  SharedProduct p = product_;
  if (!p) return;
  const std::int64_t quantity = quantity_;
  if (direction > 0) {
    actions_.setQuantity(*p, quantity + 1);
  } else if (quantity > 1) {
    actions_.setQuantity(*p, quantity - 1);
  } else if (grid_) {
    // The tile's minus at 1 is a delete; the list's does nothing ("Remove" removes).
    actions_.remove(*p);
  }
}

void ProductCard::listActions(char kind) {
  const bool stepper = kind == 's';
  if (stepper) {
    // The counter takes the theme's colours when built: after a change of theme it is built
    // again.
    const bool dark = isDark(*body_);
    if (stepper_ && dark != stepperDark_) {
      actionsSlot_->remove(*stepper_);
      stepper_ = nullptr;
      count_ = nullptr;
    }
    if (!stepper_) {
      stepperDark_ = dark;
      stepper_ = qtyCounterView(
          *body_, 0, [this] { step(1); }, [this] { step(-1); });
      stepper_->set_no_show_all(true);
      for (Gtk::Widget* part : stepper_->get_children()) {
        if (part->get_name() == "qtyValue") count_ = dynamic_cast<Gtk::Label*>(part);
      }
      actionsSlot_->pack_start(*stepper_, false, false);
      actionsSlot_->reorder_child(*stepper_, 0);
    }
    if (count_) setText(*count_, std::to_string(quantity_));
    if (!remove_) {
      remove_ = flatButton("");
      remove_->add(*Gtk::make_managed<Gtk::Label>("Remove"));
      remove_->get_child()->show();
      addClass(*remove_, "remove-text");
      remove_->set_no_show_all(true);
      remove_->signal_clicked().connect([this] {
        safeCall("Remove", [this] {
          SharedProduct p = product_;
          if (p) actions_.remove(*p);
        });
      });
      actionsSlot_->pack_end(*remove_, false, false);
    }
  }
  if (stepper_) reveal(*stepper_, "stepper", stepper);
  if (remove_) reveal(*remove_, "removeButton", stepper);
  showAdd(kind);
}

void ProductCard::makeGridStepper() {
  stepper_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  addClass(*stepper_, "tile-stepper");
  stepper_->set_size_request(-1, 34);
  stepLeft_ = flatButton("minusButton");
  stepLeftIcon_ = iconImage("list-remove-symbolic");
  stepLeft_->add(*stepLeftIcon_);
  stepLeft_->signal_clicked().connect([this] { safeCall("Minus", [this] { step(-1); }); });
  count_ = Gtk::make_managed<Gtk::Label>();
  stepPlus_ = flatButton("plusButton");
  stepPlus_->add(*iconImage("list-add-symbolic"));
  stepPlus_->signal_clicked().connect([this] { safeCall("Plus", [this] { step(1); }); });
  stepper_->pack_start(*stepLeft_, false, false);
  stepper_->pack_start(*count_, true, true);
  stepper_->pack_start(*stepPlus_, false, false);
  stepper_->show_all();
  stepper_->set_no_show_all(true);
  actionsSlot_->pack_start(*stepper_, false, false);
}

void ProductCard::gridActions(char kind) {
  const bool stepper = kind == 's';
  if (stepper) {
    if (!stepper_) makeGridStepper();
    const bool one = quantity_ < 2;
    setIcon(*stepLeftIcon_, one ? "user-trash-symbolic" : "list-remove-symbolic");
    setClass(*stepLeftIcon_, "delete-icon", one);
    setText(*count_, std::to_string(quantity_));
  }
  if (stepper_) {
    reveal(*stepper_, "stepper", stepper);
    // The parts of a hidden stepper are not found either.
    rename(*stepLeft_, !stepper ? "" : quantity_ < 2 ? "deleteButton" : "minusButton");
    rename(*count_, stepper ? "quantity" : "");
    rename(*stepPlus_, stepper ? "plusButton" : "");
  }
  if (kind == 'u' && !unavailable_) {
    unavailable_ = Gtk::make_managed<Gtk::Button>();
    unavailable_->set_focus_on_click(false);
    addClass(*unavailable_, "unavailable-button");
    unavailable_->set_size_request(-1, 34);
    auto* text = Gtk::make_managed<Gtk::Label>("Unavailable");
    unavailable_->add(*text);
    text->show();
    unavailable_->set_no_show_all(true);
    actionsSlot_->pack_start(*unavailable_, false, false);
  }
  if (unavailable_) reveal(*unavailable_, "unavailableButton", kind == 'u');
  showAdd(kind);
}

bool ProductCard::onRelease(GdkEventButton* e) {
  if (e->button != 1 || !product_ || inCart() || outOfStock()) return false;
  // A release on the tile's own buttons reaches the tile too: those have their action.
  for (GtkWidget* w = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e)); w && w != GTK_WIDGET(gobj());
       w = gtk_widget_get_parent(w)) {
    if (GTK_IS_BUTTON(w)) return false;
  }
  safeCall("Tile", [this] {
    SharedProduct p = product_;
    actions_.add(*p);
  });
  return true;
}

}  // namespace till
