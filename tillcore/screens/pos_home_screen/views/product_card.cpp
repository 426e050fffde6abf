#include "screens/pos_home_screen/views/product_card.h"

#include <initializer_list>

#include "Models/json_record.h"
#include "app_widgets/app_widgets.h"
#include "app_widgets/drawing.h"
#include "app_widgets/title_label.h"
#include "helper/ZelmarTheme.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"
#include "screens/pos_home_screen/views/picture_panel.h"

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
  Gtk::Label* title = wrappedTitleLabel(2);
  addClass(*title, "product-title");
  title->set_name("productTitle");
  return title;
}

// A part kept for later products: only shown or hidden. Its name stays (a name is a style
// node's id: changing it restyles the part and what it holds).
Gtk::Widget& part(Gtk::Widget& widget, const char* name) {
  widget.set_name(name);
  widget.set_no_show_all(true);
  return widget;
}

Gtk::Image* iconImage(const char* icon) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  return image;
}

// The part in a box of its own, which stays shown: the part comes and goes with no sibling.
Gtk::Box& alone(Gtk::Widget& part) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->pack_start(part, true, true);
  box->show();
  return *box;
}

// A mark over the picture stays shown (its siblings keep their styles) and is mapped or not.
void addMark(PicturePanel& panel, Gtk::Widget& mark, const char* name, MarkPlace place) {
  mark.set_name(name);
  mark.show_all();
  panel.addMark(mark, place);
}

}  // namespace

ProductCard::ProductCard(bool grid, const ProductCardActions& actions, const CurrencyFormat& priceFormat)
    : grid_(grid), actions_(actions), priceFormat_(priceFormat) {
  // Input only: the card paints nothing of its own, and a drawn window per card costs.
  set_visible_window(false);
  set_name(grid ? "productTile" : "productCard");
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

  picturePanel_ = Gtk::make_managed<PicturePanel>();
  picture_ = ImageView(*body_, std::nullopt, 72, 72, PictureFit::Cover);
  picturePanel_->setPicture(*picture_);
  body_->pack_start(*picturePanel_, false, false);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  middle->set_valign(Gtk::ALIGN_CENTER);
  title_ = titleLabel();
  middle->pack_start(*title_, false, false);
  buildPriceAndWeight(*middle);
  body_->pack_start(*middle, true, true);

  actionsSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  actionsSlot_->set_valign(Gtk::ALIGN_CENTER);
  body_->pack_start(*actionsSlot_, false, false);
  buildStockMark();
}

void ProductCard::buildGrid() {
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  addClass(*body_, "product-tile");
  add(*body_);

  picturePanel_ = Gtk::make_managed<PicturePanel>();
  addClass(*picturePanel_, "picture-panel");
  // Any height above 60 gives the large placeholder icon; fill sets the tile's own size.
  picture_ = ImageView(*body_, std::nullopt, 100, 100, PictureFit::Contain);
  picturePanel_->setPicture(*picture_);
  body_->pack_start(*picturePanel_, false, false);

  auto* lower = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  lower->set_margin_start(8);
  lower->set_margin_end(8);
  lower->set_margin_bottom(8);
  title_ = titleLabel();
  lower->pack_start(*title_, false, false);
  buildPriceAndWeight(*lower);
  lower->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
  actionsSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  lower->pack_start(*actionsSlot_, false, false);
  body_->pack_start(*lower, true, true);
  buildStockMark();

  for (bool options : {true, false}) {
    auto* mark = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    addClass(*mark, "kind-mark");
    if (options) {
      auto* icon = Gtk::make_managed<Gtk::Image>();
      icon->set_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_MENU);
      mark->pack_start(*icon, false, false);
    } else {
      auto* scale = Gtk::make_managed<TintedIcon>("assets/images/scale_icon.png", 12, 12);
      scale->set_name("scaleIcon");
      scale->set_valign(Gtk::ALIGN_CENTER);
      mark->pack_start(*scale, false, false);
    }
    mark->pack_start(*Gtk::make_managed<Gtk::Label>(options ? "Options" : "Weight"), false, false);
    mark->set_margin_end(4);
    mark->set_margin_top(4);
    addMark(*picturePanel_, *mark, options ? "optionsMark" : "weightMark", MarkPlace::topEnd);
    (options ? optionsMark_ : weightMark_) = mark;
  }

  signal_button_release_event().connect([this](GdkEventButton* e) { return onRelease(e); });
}

void ProductCard::buildPriceAndWeight(Gtk::Box& column) {
  auto* price = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  price->set_name("priceBlock");
  // Each with its own look for good: a class changed on a shown label restyles it, and one
  // changed on the tile restyles everything in it.
  priceLabel_ = label("", "product-price");
  oldPriceLabel_ = label("", "product-old-price");
  auto strike = Pango::AttrList();
  auto line = Pango::Attribute::create_attr_strikethrough(true);
  strike.insert(line);
  oldPriceLabel_->set_attributes(strike);
  specialLabel_ = label("", "product-special");
  oldPriceLabel_->set_name("oldPrice");
  specialLabel_->set_name("specialPrice");
  specialPair_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  specialPair_->pack_start(*oldPriceLabel_, false, false);
  specialPair_->pack_start(*specialLabel_, false, false);
  oldPriceLabel_->show();
  specialLabel_->show();
  // Shown only by fill: the card's show_all leaves them as they are.
  part(*priceLabel_, "price");
  part(*specialPair_, "specialPair");
  price->pack_start(alone(*priceLabel_), false, false);
  price->pack_start(alone(*specialPair_), false, false);
  column.pack_start(*price, false, false);
  weight_ = label("", "product-small");
  part(*weight_, "weightLine");
  column.pack_start(alone(*weight_), false, false);
}

void ProductCard::buildStockMark() {
  for (bool out : {true, false}) {
    auto* mark = Gtk::make_managed<Gtk::Label>(out ? "Out of stock" : "Low stock");
    addClass(*mark, out ? "stock-out" : "stock-low");
    if (grid_) {
      // The tile's mark is a badge in the picture's corner.
      addClass(*mark, "stock-mark");
      mark->set_margin_start(4);
      mark->set_margin_top(4);
      addMark(*picturePanel_, *mark, "stockMark", MarkPlace::topStart);
    } else {
      // The list card's mark lies over the whole picture.
      addClass(*mark, "stock-cover");
      mark->set_line_wrap(true);
      mark->set_justify(Gtk::JUSTIFY_CENTER);
      mark->set_max_width_chars(6);
      addMark(*picturePanel_, *mark, "stockMark", MarkPlace::whole);
    }
    (out ? outOfStockMark_ : lowStockMark_) = mark;
  }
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
  // A product is read again from the catalogue's text for each fill: the same one reads equal.
  const bool sameProduct = product == product_ || (product && product_ && *product == *product_);
  if (sameProduct && quantity == quantity_ && lowStockThreshold == threshold_) return;
  product_ = std::move(product);
  quantity_ = quantity;
  threshold_ = lowStockThreshold;
  if (!sameProduct) {
    const HomeData& p = *product_;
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
}

bool ProductCard::inCart() const { return quantity_ >= 1 && !isConfigurable(*product_); }

bool ProductCard::outOfStock() const {
  return stockStatus(product_->stock, threshold_) == StockStatus::outOfStock;
}

void ProductCard::showStockMark() {
  StockStatus status = stockStatus(product_->stock, threshold_);
  picturePanel_->showMark(*outOfStockMark_, status == StockStatus::outOfStock);
  picturePanel_->showMark(*lowStockMark_, status == StockStatus::lowStock);
}

void ProductCard::showKindMark() {
  if (!grid_) return;
  const bool options = isConfigurable(*product_);
  const bool weighted = !options && product_->isWeighted();
  picturePanel_->showMark(*optionsMark_, options);
  picturePanel_->showMark(*weightMark_, weighted);
}

void ProductCard::showPrice() {
  const HomeData& p = *product_;
  const bool special = p.hasSpecialPrice();
  // With a special price the regular one shows struck through before it.
  Gtk::Label& regular = special ? *oldPriceLabel_ : *priceLabel_;
  setText(regular, formatPriceValue(p.price, priceFormat_));
  if (special) setText(*specialLabel_, formatPriceValue(p.special, priceFormat_));
  priceLabel_->set_visible(!special);
  specialPair_->set_visible(special);
}

void ProductCard::showWeight() {
  const HomeData& p = *product_;
  const bool weighed = productWeight(p) > 0;
  if (weighed) {
    std::string text = valueText(p.weight) + " " + p.weightUnit.value_or("");
    setText(*weight_, grid_ ? text : "Product Weight: " + text);
  }
  weight_->set_visible(weighed);
}

void ProductCard::showActions() {
  const bool configurable = isConfigurable(*product_);
  if (grid_) {
    // The in-cart border is drawn by the card (see on_draw), not a class on the tile.
    if (inCart() != cartBorder_) {
      cartBorder_ = inCart();
      queue_draw();
    }
    gridActions(inCart() ? 's' : outOfStock() ? 'u' : configurable ? 'c' : 'a');
  } else {
    listActions(quantity_ != 0 && !configurable ? 's' : configurable ? 'c' : 'a');
  }
}

Gtk::Button* ProductCard::makeAddButton(bool options) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_focus_on_click(false);
  addClass(*button, "add-button");
  if (grid_) button->set_size_request(-1, 34);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_halign(Gtk::ALIGN_CENTER);
  // For a product with options the list shows its own picture and says "Add", the tile a
  // system icon and "Select".
  Gtk::Widget* icon = nullptr;
  if (!options) {
    icon = iconImage("list-add-symbolic");
  } else if (grid_) {
    icon = iconImage("preferences-system-symbolic");
  } else {
    icon = Gtk::make_managed<TintedIcon>("assets/images/configurable_icon.png", 16, 16);
  }
  row->pack_start(*icon, false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(grid_ && options ? "Select" : "Add"), false, false);
  row->show_all();
  button->add(*row);
  part(*button, "addButton");
  button->signal_clicked().connect([this] {
    safeCall("Add", [this] {
      SharedProduct p = product_;
      if (p) actions_.add(*p);
    });
  });
  placeAction(*button);
  return button;
}

void ProductCard::showAdd(char kind) {
  // Add for a plain product, Select (the list: Add with the options picture) for one with
  // options; each is built the first time it is asked for.
  if (kind == 'a' && !add_) add_ = makeAddButton(false);
  if (kind == 'c' && !select_) select_ = makeAddButton(true);
  if (add_) add_->set_visible(kind == 'a');
  if (select_) select_->set_visible(kind == 'c');
}

void ProductCard::placeAction(Gtk::Widget& action, bool first) {
  // Hidden until the product shown asks for it.
  action.hide();
  Gtk::Box& slot = alone(action);
  actionsSlot_->pack_start(slot, false, false);
  if (first) actionsSlot_->reorder_child(slot, 0);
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

void ProductCard::makeListStepper() {
  // The counter takes the theme's colours when built: after a change of theme it is built
  // again.
  const bool dark = isDark(*body_);
  if (stepper_ && dark != stepperDark_) {
    destroyLater(*stepper_->get_parent());
    stepper_ = nullptr;
    count_ = nullptr;
  }
  if (!stepper_) {
    stepperDark_ = dark;
    stepper_ = qtyCounterView(
        *body_, 0, [this] { step(1); }, [this] { step(-1); });
    part(*stepper_, "stepper");
    for (Gtk::Widget* child : stepper_->get_children()) {
      if (child->get_name() == "qtyValue") count_ = dynamic_cast<Gtk::Label*>(child);
    }
    placeAction(*stepper_, true);
  }
  if (!remove_) {
    remove_ = flatButton("removeButton");
    remove_->add(*Gtk::make_managed<Gtk::Label>("Remove"));
    remove_->get_child()->show();
    addClass(*remove_, "remove-text");
    remove_->set_no_show_all(true);  // shown with the stepper
    remove_->set_margin_top(2);
    remove_->signal_clicked().connect([this] {
      safeCall("Remove", [this] {
        SharedProduct p = product_;
        if (p) actions_.remove(*p);
      });
    });
    actionsSlot_->pack_end(alone(*remove_), false, false);
  }
}

void ProductCard::listActions(char kind) {
  const bool stepper = kind == 's';
  if (stepper) {
    makeListStepper();
    if (count_) setText(*count_, std::to_string(quantity_));
  }
  if (stepper_) stepper_->set_visible(stepper);
  if (remove_) remove_->set_visible(stepper);
  showAdd(kind);
}

void ProductCard::makeGridStepper() {
  stepper_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  addClass(*stepper_, "tile-stepper");
  stepper_->set_size_request(-1, 34);
  // At 1 the minus is a delete button; both are kept and one is shown.
  stepMinus_ = flatButton("minusButton");
  stepMinus_->add(*iconImage("list-remove-symbolic"));
  setAccessibleName(*stepMinus_, "Decrease quantity");
  stepMinus_->signal_clicked().connect([this] { safeCall("Minus", [this] { step(-1); }); });
  stepDelete_ = flatButton("deleteButton");
  auto* trash = iconImage("user-trash-symbolic");
  addClass(*trash, "delete-icon");
  stepDelete_->add(*trash);
  setAccessibleName(*stepDelete_, "Remove from cart");
  stepDelete_->signal_clicked().connect([this] { safeCall("Minus", [this] { step(-1); }); });
  count_ = Gtk::make_managed<Gtk::Label>();
  count_->set_name("quantity");
  stepPlus_ = flatButton("plusButton");
  stepPlus_->add(*iconImage("list-add-symbolic"));
  setAccessibleName(*stepPlus_, "Increase quantity");
  stepPlus_->signal_clicked().connect([this] { safeCall("Plus", [this] { step(1); }); });
  stepper_->pack_start(alone(*stepDelete_), false, false);
  stepper_->pack_start(alone(*stepMinus_), false, false);
  stepper_->pack_start(*count_, true, true);
  stepper_->pack_start(*stepPlus_, false, false);
  stepper_->show_all();
  stepDelete_->set_no_show_all(true);
  stepMinus_->set_no_show_all(true);
  part(*stepper_, "stepper");
  placeAction(*stepper_);
}

void ProductCard::makeUnavailable() {
  unavailable_ = Gtk::make_managed<Gtk::Button>();
  unavailable_->set_focus_on_click(false);
  addClass(*unavailable_, "unavailable-button");
  unavailable_->set_size_request(-1, 34);
  auto* text = Gtk::make_managed<Gtk::Label>("Unavailable");
  unavailable_->add(*text);
  text->show();
  part(*unavailable_, "unavailableButton");
  placeAction(*unavailable_);
}

void ProductCard::prepare() {
  if (prepared_ || !get_realized()) return;
  prepared_ = true;
  if (!add_) add_ = makeAddButton(false);
  if (!select_) select_ = makeAddButton(true);
  if (grid_) {
    if (!stepper_) makeGridStepper();
    if (!unavailable_) makeUnavailable();
  } else {
    makeListStepper();
  }
  // Each part a later product may need gets its windows and its style now, while the page
  // waits: showing it then costs no more than showing.
  for (Gtk::Widget* later : std::initializer_list<Gtk::Widget*>{
           add_, select_, stepper_, unavailable_, remove_, optionsMark_, weightMark_, specialPair_,
           outOfStockMark_, lowStockMark_, weight_}) {
    if (later) warmUp(*later);
  }
  picturePanel_->placeHiddenMarks();
}

void ProductCard::prepareUnshown() {
  gtk_widget_realize(GTK_WIDGET(gobj()));
  prepare();
  warmUp(*this);
}

void ProductCard::warmUp(Gtk::Widget& part) {
  GtkWidget* w = part.gobj();
  if (!gtk_widget_get_realized(w)) gtk_widget_realize(w);
  GdkRGBA colour;
  GtkStyleContext* style = gtk_widget_get_style_context(w);
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  if (auto* box = dynamic_cast<Gtk::Container*>(&part)) {
    for (Gtk::Widget* child : box->get_children()) warmUp(*child);
  }
}

void ProductCard::gridActions(char kind) {
  const bool stepper = kind == 's';
  if (stepper && !stepper_) makeGridStepper();
  if (stepper) setText(*count_, std::to_string(quantity_));
  if (stepper_) {
    stepper_->set_visible(stepper);
    stepDelete_->set_visible(quantity_ < 2);
    stepMinus_->set_visible(quantity_ >= 2);
  }
  if (kind == 'u' && !unavailable_) makeUnavailable();
  if (unavailable_) unavailable_->set_visible(kind == 'u');
  showAdd(kind);
}

bool ProductCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::EventBox::on_draw(cr);
  if (cartBorder_) {
    // Over the tile's own thin border, following its rounded corners.
    const double w = get_allocated_width(), h = get_allocated_height();
    roundedRectPath(cr, 0.75, 0.75, w - 1.5, h - 1.5, 9.25);
    setSourceColor(cr, ZelmarTheme::colorPrimary.withOpacity(0.5));
    cr->set_line_width(1.5);
    cr->stroke();
  }
  return false;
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
