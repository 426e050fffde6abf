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

Gtk::Button* iconTextButton(const std::string& name, const std::string& text, const std::string& icon,
                            const char* styleClass, bool asset = false) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_focus_on_click(false);
  addClass(*b, styleClass);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_halign(Gtk::ALIGN_CENTER);
  if (asset) {
    row->pack_start(*Gtk::make_managed<TintedIcon>(icon, 16, 16), false, false);
  } else if (!icon.empty()) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*image, false, false);
  }
  row->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  b->add(*row);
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

void clear(Gtk::Container& box) {
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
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
  price_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  price_->set_name("priceBlock");
  middle->pack_start(*price_, false, false);
  weightSlot_ = Gtk::make_managed<Gtk::Box>();
  weightSlot_->set_no_show_all(true);
  middle->pack_start(*weightSlot_, false, false);
  body_->pack_start(*middle, true, true);

  actionsSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  actionsSlot_->set_valign(Gtk::ALIGN_CENTER);
  body_->pack_start(*actionsSlot_, false, false);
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
  price_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  price_->set_name("priceBlock");
  lower->pack_start(*price_, false, false);
  weightSlot_ = Gtk::make_managed<Gtk::Box>();
  weightSlot_->set_no_show_all(true);
  lower->pack_start(*weightSlot_, false, false);
  lower->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
  actionsSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  lower->pack_start(*actionsSlot_, false, false);
  body_->pack_start(*lower, true, true);

  signal_button_release_event().connect([this](GdkEventButton* e) { return onRelease(e); });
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
  if (status == StockStatus::inStock) {
    if (stockMark_) picturePanel_->Gtk::Container::remove(*stockMark_);
    stockMark_ = nullptr;
    return;
  }
  const bool out = status == StockStatus::outOfStock;
  if (!stockMark_) {
    stockMark_ = Gtk::make_managed<Gtk::Label>();
    stockMark_->set_name("stockMark");
    addClass(*stockMark_, "stock-mark");
    stockMark_->set_halign(Gtk::ALIGN_START);
    stockMark_->set_valign(Gtk::ALIGN_START);
    stockMark_->set_margin_start(4);
    stockMark_->set_margin_top(4);
    picturePanel_->add_overlay(*stockMark_);
    stockMark_->show();
  }
  setText(*stockMark_, out ? "Out of stock" : "Low stock");
  auto style = stockMark_->get_style_context();
  if (style->has_class(out ? "stock-low" : "stock-out")) style->remove_class(out ? "stock-low" : "stock-out");
  if (!style->has_class(out ? "stock-out" : "stock-low")) style->add_class(out ? "stock-out" : "stock-low");
}

void ProductCard::showKindMark() {
  if (!grid_) return;
  const bool options = isConfigurable(*product_);
  const int kind = options ? 1 : product_->isWeighted() ? 2 : 0;
  if (kind == kindShown_) return;
  kindShown_ = kind;
  if (kindMark_) picturePanel_->Gtk::Container::remove(*kindMark_);
  kindMark_ = nullptr;
  if (kind == 0) return;
  auto* mark = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  mark->set_name(options ? "optionsMark" : "weightMark");
  addClass(*mark, "kind-mark");
  if (options) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("preferences-system-symbolic", Gtk::ICON_SIZE_MENU);
    mark->pack_start(*icon, false, false);
  }
  mark->pack_start(*Gtk::make_managed<Gtk::Label>(options ? "Options" : "Weight"), false, false);
  mark->set_halign(Gtk::ALIGN_END);
  mark->set_valign(Gtk::ALIGN_START);
  mark->set_margin_end(4);
  mark->set_margin_top(4);
  picturePanel_->add_overlay(*mark);
  mark->show_all();
  kindMark_ = mark;
}

void ProductCard::showPrice() {
  const HomeData& p = *product_;
  const int shape = p.hasSpecialPrice() ? 2 : 1;
  if (shape != priceShape_) {
    // One label stays and changes its role (price or struck-through old price); only the
    // special price comes and goes.
    if (!priceLabel_) {
      priceLabel_ = label("");
      price_->pack_start(*priceLabel_, false, false);
      priceLabel_->show();
    }
    auto style = priceLabel_->get_style_context();
    if (priceShape_ != -1) style->remove_class(priceShape_ == 2 ? "product-old-price" : "product-price");
    style->add_class(shape == 2 ? "product-old-price" : "product-price");
    priceLabel_->set_name(shape == 2 ? "oldPrice" : "price");
    auto attrs = Pango::AttrList();
    if (shape == 2) {
      auto strike = Pango::Attribute::create_attr_strikethrough(true);
      attrs.insert(strike);
    }
    priceLabel_->set_attributes(attrs);
    if (shape == 2) {
      specialLabel_ = label("", "product-special");
      specialLabel_->set_name("specialPrice");
      price_->pack_start(*specialLabel_, false, false);
      specialLabel_->show();
    } else if (specialLabel_) {
      price_->remove(*specialLabel_);
      specialLabel_ = nullptr;
    }
    priceShape_ = shape;
  }
  setText(*priceLabel_, formatPrice(valueText(p.price)));
  if (shape == 2) setText(*specialLabel_, formatPrice(valueText(p.special)));
}

void ProductCard::showWeight() {
  const HomeData& p = *product_;
  if (productWeight(p) <= 0) {
    if (weight_) weightSlot_->remove(*weight_);
    weight_ = nullptr;
    weightSlot_->hide();
    return;
  }
  std::string text = valueText(p.weight) + " " + p.weightUnit.value_or("");
  if (!grid_) text = "Product Weight: " + text;
  if (!weight_) {
    weight_ = label("", "product-small");
    weight_->set_name("weightLine");
    weightSlot_->pack_start(*weight_, true, true);
    weight_->show();
  }
  setText(*weight_, text);
  weightSlot_->show();
}

void ProductCard::showActions() {
  const bool configurable = isConfigurable(*product_);
  std::string key;
  if (grid_) {
    key = inCart() ? "s" + std::to_string(quantity_) : outOfStock() ? "u" : configurable ? "c" : "a";
    auto style = body_->get_style_context();
    if (inCart() != style->has_class("in-cart")) {
      if (inCart()) {
        style->add_class("in-cart");
      } else {
        style->remove_class("in-cart");
      }
    }
  } else {
    key = quantity_ != 0 && !configurable ? "s" + std::to_string(quantity_) : configurable ? "c" : "a";
  }
  if (key == actionsShown_) return;
  if (grid_ && relabelAdd(key)) return;
  actionsShown_ = key;
  clear(*actionsSlot_);
  if (grid_) {
    gridActions(key);
  } else {
    listActions(key);
  }
  actionsSlot_->show_all();
}

bool ProductCard::relabelAdd(const std::string& key) {
  // The tile's Add and Select are one button in two labels: a list that mixes both kinds
  // changes its text and icon instead of building it again.
  const bool addOrSelect = key == "a" || key == "c";
  if (!addOrSelect || (actionsShown_ != "a" && actionsShown_ != "c")) return false;
  std::vector<Gtk::Widget*> buttons = actionsSlot_->get_children();
  auto* button = buttons.size() == 1 ? dynamic_cast<Gtk::Button*>(buttons[0]) : nullptr;
  auto* row = button ? dynamic_cast<Gtk::Box*>(button->get_child()) : nullptr;
  std::vector<Gtk::Widget*> parts = row ? row->get_children() : std::vector<Gtk::Widget*>{};
  auto* icon = parts.size() == 2 ? dynamic_cast<Gtk::Image*>(parts[0]) : nullptr;
  auto* text = parts.size() == 2 ? dynamic_cast<Gtk::Label*>(parts[1]) : nullptr;
  if (!icon || !text) return false;
  actionsShown_ = key;
  icon->set_from_icon_name(key == "c" ? "preferences-system-symbolic" : "list-add-symbolic",
                           Gtk::ICON_SIZE_BUTTON);
  text->set_text(key == "c" ? "Select" : "Add");
  return true;
}

void ProductCard::listActions(const std::string& key) {
  if (key[0] == 's') {
    const std::int64_t quantity = quantity_;
    auto* stepper = qtyCounterView(
        *body_, static_cast<int>(quantity),
        [this, quantity] {
          SharedProduct p = product_;
          if (p) actions_.setQuantity(*p, quantity + 1);
        },
        [this, quantity] {
          // At 1 the list's minus does nothing: "Remove" removes.
          SharedProduct p = product_;
          if (p && quantity > 1) actions_.setQuantity(*p, quantity - 1);
        });
    stepper->set_name("stepper");
    actionsSlot_->pack_start(*stepper, false, false);
    auto* remove = flatButton("removeButton");
    remove->add(*Gtk::make_managed<Gtk::Label>("Remove"));
    addClass(*remove, "remove-text");
    remove->signal_clicked().connect([this] {
      safeCall("Remove", [this] {
        SharedProduct p = product_;
        if (p) actions_.remove(*p);
      });
    });
    actionsSlot_->pack_start(*remove, false, false);
    return;
  }
  auto* add = key == "c" ? iconTextButton("addButton", "Add", "assets/images/configurable_icon.png",
                                          "add-button", true)
                         : iconTextButton("addButton", "Add", "list-add-symbolic", "add-button");
  add->signal_clicked().connect([this] {
    safeCall("Add", [this] {
      SharedProduct p = product_;
      if (p) actions_.add(*p);
    });
  });
  actionsSlot_->pack_start(*add, false, false);
}

void ProductCard::gridActions(const std::string& key) {
  if (key[0] == 's') {
    const std::int64_t quantity = quantity_;
    auto* stepper = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    stepper->set_name("stepper");
    addClass(*stepper, "tile-stepper");
    stepper->set_size_request(-1, 34);
    auto* left = flatButton(quantity < 2 ? "deleteButton" : "minusButton");
    auto* leftIcon = Gtk::make_managed<Gtk::Image>();
    leftIcon->set_from_icon_name(quantity < 2 ? "user-trash-symbolic" : "list-remove-symbolic",
                                 Gtk::ICON_SIZE_BUTTON);
    if (quantity < 2) addClass(*leftIcon, "delete-icon");
    left->add(*leftIcon);
    left->signal_clicked().connect([this, quantity] {
      safeCall("Minus", [this, quantity] {
        SharedProduct p = product_;
        if (!p) return;
        if (quantity < 2) {
          actions_.remove(*p);
        } else {
          actions_.setQuantity(*p, quantity - 1);
        }
      });
    });
    auto* count = Gtk::make_managed<Gtk::Label>(std::to_string(quantity));
    count->set_name("quantity");
    auto* plus = flatButton("plusButton");
    auto* plusIcon = Gtk::make_managed<Gtk::Image>();
    plusIcon->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    plus->add(*plusIcon);
    plus->signal_clicked().connect([this, quantity] {
      safeCall("Plus", [this, quantity] {
        SharedProduct p = product_;
        if (p) actions_.setQuantity(*p, quantity + 1);
      });
    });
    stepper->pack_start(*left, false, false);
    stepper->pack_start(*count, true, true);
    stepper->pack_start(*plus, false, false);
    actionsSlot_->pack_start(*stepper, false, false);
    return;
  }
  if (key == "u") {
    auto* unavailable = iconTextButton("unavailableButton", "Unavailable", "", "unavailable-button");
    unavailable->set_size_request(-1, 34);
    actionsSlot_->pack_start(*unavailable, false, false);
    return;
  }
  auto* add = key == "c" ? iconTextButton("addButton", "Select", "preferences-system-symbolic", "add-button")
                         : iconTextButton("addButton", "Add", "list-add-symbolic", "add-button");
  add->set_size_request(-1, 34);
  add->signal_clicked().connect([this] {
    safeCall("Add", [this] {
      SharedProduct p = product_;
      if (p) actions_.add(*p);
    });
  });
  actionsSlot_->pack_start(*add, false, false);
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
