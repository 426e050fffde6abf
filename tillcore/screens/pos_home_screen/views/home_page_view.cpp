#include "screens/pos_home_screen/views/home_page_view.h"

#include <cmath>

#include "Database/app_storage.h"
#include "Models/json_record.h"
#include "app_widgets/app_widgets.h"
#include "app_widgets/weight_prompt_dialog.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "screens/pos_home_screen/views/product_option_dialog.h"

namespace till {
namespace {

constexpr std::size_t kFirstCards = 12;
constexpr std::size_t kChunk = 4;
constexpr int kGap = 14;
constexpr int kTileMax = 220;
constexpr double kTileAspect = 0.68;

std::string cardsCss() {
  std::string css;
  css += ".product-card { background-color: " + std::string(kCardLight) +
         "; border-radius: 10px; padding: 8px; }\n";
  css += ".dark .product-card { background-color: " + std::string(kCardDark) + "; }\n";
  css += ".product-tile { background-color: " + std::string(kCardLight) +
         "; border-radius: 10px; border: 1px solid rgba(0,0,0,0.08); padding: 0; }\n";
  css += ".dark .product-tile { background-color: " + std::string(kCardDark) +
         "; border-color: rgba(255,255,255,0.12); }\n";
  css += ".product-tile.in-cart { border: 1.5px solid alpha(" + primaryCss() + ", 0.5); }\n";
  css += ".product-title { font-weight: 600; }\n";
  css += ".product-price { font-weight: 700; }\n";
  css += ".product-special { font-weight: 700; color: " + primaryCss() + "; }\n";
  css += ".dark .product-special { color: mix(" + primaryCss() + ", #FFFFFF, 0.6); }\n";
  css += ".product-old-price { color: #6B6B6B; }\n";
  css += ".dark .product-old-price { color: #A8A8A8; }\n";
  css += ".product-small { font-size: 12px; }\n";
  css +=
      ".stock-mark { color: #FFFFFF; font-size: 11px; font-weight: 600; border-radius: 4px; padding: 1px "
      "5px; }\n";
  css += ".stock-out { background-color: #BB2124; }\n";
  css += ".stock-low { background-color: #F0AD4E; color: #000000; }\n";
  css +=
      ".kind-mark { background-color: rgba(0,0,0,0.6); color: #FFFFFF; font-size: 11px; border-radius: 4px; "
      "padding: 1px 5px; }\n";
  css += ".picture-panel { background-color: #F6F6F6; border-radius: 10px 10px 0 0; }\n";
  css += ".dark .picture-panel { background-color: #2A2C38; }\n";
  css +=
      ".add-button { background-image: none; background-color: #15803D; color: #FFFFFF; border: none; "
      "border-radius: 8px; }\n";
  css += ".add-button label { color: #FFFFFF; font-weight: 600; }\n";
  css +=
      ".unavailable-button { background-image: none; background-color: #9E9E9E; border: none; border-radius: "
      "8px; }\n";
  css += ".unavailable-button label { color: #FFFFFF; }\n";
  css += ".remove-text, .remove-text label { color: #C62410; padding: 0; min-height: 0; }\n";
  css += ".dark .remove-text, .dark .remove-text label { color: #FF7A66; }\n";
  css += ".tile-stepper { background-color: alpha(" + primaryCss() + ", 0.12); border-radius: 8px; }\n";
  css +=
      ".tile-stepper button { background: none; border: none; box-shadow: none; min-height: 0; padding: 2px "
      "8px; }\n";
  css += ".tile-stepper .delete-icon { color: #F83015; }\n";
  css += ".loading-more { background-color: rgba(0,0,0,0.55); padding: 6px; }\n";
  css += ".loading-more label { color: #FFFFFF; }\n";
  return css;
}

std::string valueText(const JsonValue& v) { return v.isNull() ? std::string() : v.textForm(); }

Gtk::Label* label(const std::string& text, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  if (styleClass) addClass(*l, styleClass);
  return l;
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

// Runs the action once, after the widget's next frame is painted; false when the widget has
// no frame clock (not shown), and nothing is run.
bool afterNextPaint(Gtk::Widget& widget, std::function<void()> action) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock) return false;
  struct Pending {
    std::function<void()> action;
    GdkFrameClock* clock;
    gulong id = 0;
  };
  auto* pending = new Pending{std::move(action), clock};
  auto painted = +[](GdkFrameClock*, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    std::function<void()> run = std::move(p->action);
    g_signal_handler_disconnect(p->clock, p->id);  // frees p
    safeCall("After paint", run);
  };
  pending->id = g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(painted), pending,
      +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  return true;
}

}  // namespace

HomePageView::HomePageView(Navigator& navigator, HomeScreenBloc& catalogue)
    : navigator_(navigator), catalogue_(catalogue) {
  set_name("homePageView");
  addScreenCss("productCards", cardsCss);
  scroll_.set_name("productScroller");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listBox_.set_name("productList");
  listBox_.set_margin_start(12);
  listBox_.set_margin_end(12);
  listBox_.set_margin_top(8);
  listBox_.set_margin_bottom(80);
  flow_.set_name("productGrid");
  flow_.set_selection_mode(Gtk::SELECTION_NONE);
  flow_.set_homogeneous(true);
  flow_.set_column_spacing(kGap);
  flow_.set_row_spacing(kGap);
  flow_.set_valign(Gtk::ALIGN_START);
  flow_.set_halign(Gtk::ALIGN_CENTER);
  flow_.set_margin_start(12);
  flow_.set_margin_end(12);
  flow_.set_margin_top(8);
  flow_.set_margin_bottom(80);
  scroll_.add(listBox_);
  add(scroll_);

  strip_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  strip_->set_name("loadingMoreStrip");
  addClass(*strip_, "loading-more");
  strip_->set_valign(Gtk::ALIGN_END);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  strip_->set_halign(Gtk::ALIGN_FILL);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  inner->set_halign(Gtk::ALIGN_CENTER);
  inner->set_hexpand(true);
  inner->pack_start(*spinner, false, false);
  strip_->pack_start(*inner, true, true);
  strip_->set_no_show_all(true);
  inner->show_all();
  add_overlay(*strip_);
  show_all_children();

  signal_size_allocate().connect([this](Gtk::Allocation& a) {
    if (a.get_width() == width_) return;
    width_ = a.get_width();
    if (relayoutScheduled_) return;
    relayoutScheduled_ = true;
    // Switching from inside the allocation would allocate again: the next idle turn does it.
    Guard alive = guard();
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.alive()) return;
      relayoutScheduled_ = false;
      safeCall("Product cards layout", [this] { relayout(); });
    });
  });
  scroll_.get_vadjustment()->signal_value_changed().connect([this] { onScroll(); });
  scroll_.get_vadjustment()->signal_changed().connect([this] { scheduleTopUp(); });
}

void HomePageView::relayout() {
  bool grid = width_ >= kGridFromWidth;
  // The margins, and room for a scroll bar that does not overlay.
  int usable = std::max(1, width_ - 24 - 16);
  int columns = std::max(1, static_cast<int>(std::ceil(double(usable + kGap) / double(kTileMax + kGap))));
  // A few pixels of slack per tile for its border.
  int tile = std::min(kTileMax, (usable - kGap * (columns - 1)) / columns - 4);
  bool changed = grid != grid_ || (grid && (columns != columns_ || tile != tileWidth_));
  columns_ = columns;
  tileWidth_ = std::max(80, tile);
  if (!changed) return;
  if (grid != grid_) {
    scroll_.remove();
    grid_ = grid;
    if (grid_) {
      scroll_.add(flow_);
      flow_.show();
    } else {
      scroll_.add(listBox_);
      listBox_.show();
    }
  }
  // The width asked for stays one tile: the columns follow the width given, never the other
  // way round (a wider request would widen the window and add columns again).
  flow_.set_min_children_per_line(1);
  flow_.set_max_children_per_line(static_cast<guint>(columns_));
  rebuildAll();
}

void HomePageView::setProducts(ProductList products, std::vector<CartModel> cartLines) {
  bool sameList = products.sameAs(products_);
  products_ = std::move(products);
  cartLines_ = std::move(cartLines);
  if (!sameList) {
    // A new list starts at the top with its first cards; the same list keeps its place.
    scroll_.get_vadjustment()->set_value(0);
    built_ = 0;
  }
  rebuildAll();
}

void HomePageView::setCartLines(std::vector<CartModel> cartLines) {
  cartLines_ = std::move(cartLines);
  // Only the cards whose cart quantity changed are built again.
  std::vector<Gtk::Widget*> children = grid_ ? flow_.get_children() : listBox_.get_children();
  for (std::size_t i = 0; i < built_ && i < children.size(); ++i) {
    SharedProduct product = sharedProduct(i);
    std::int64_t quantity = cartQuantity(*product, cartLines_);
    if (quantity == shownQuantity_[i]) continue;
    shownQuantity_[i] = quantity;
    if (grid_) {
      flow_.remove(*children[i]);
      Gtk::Widget* tile = buildGridTile(product);
      tile->set_size_request(tileWidth_, static_cast<int>(tileWidth_ / kTileAspect));
      flow_.insert(*tile, static_cast<int>(i));
      tile->show_all();
    } else {
      listBox_.remove(*children[i]);
      Gtk::Widget* card = buildListCard(product);
      listBox_.pack_start(*card, false, false);
      listBox_.reorder_child(*card, static_cast<int>(i));
      card->show_all();
    }
  }
}

void HomePageView::setLoadingMore(bool on) {
  strip_->set_margin_bottom(cartLines_.empty() ? 0 : 65);
  strip_->set_visible(on);
}

void HomePageView::rebuildAll() {
  std::size_t keep = std::max(built_, kFirstCards);
  for (Gtk::Widget* child : listBox_.get_children()) listBox_.remove(*child);
  for (Gtk::Widget* child : flow_.get_children()) flow_.remove(*child);

  built_ = 0;
  shownQuantity_.clear();
  try {
    threshold_ = appStoragePref().getCurrencyData().lowStockThreshold();
  } catch (const std::exception& e) {
    consoleLine(std::string("The low-stock threshold cannot be read: ") + e.what());
    threshold_ = 0;
  }
  buildChunk(std::min(keep, products_.size()));
  firstFramePending_ = true;
  scheduleTopUp();
}

void HomePageView::buildChunk(std::size_t count) {
  std::size_t end = std::min(products_.size(), built_ + count);
  for (; built_ < end; ++built_) {
    SharedProduct product = sharedProduct(built_);
    shownQuantity_.push_back(cartQuantity(*product, cartLines_));
    if (grid_) {
      Gtk::Widget* tile = buildGridTile(product);
      tile->set_size_request(tileWidth_, static_cast<int>(tileWidth_ / kTileAspect));
      flow_.add(*tile);
      tile->show_all();
    } else {
      Gtk::Widget* card = buildListCard(product);
      listBox_.pack_start(*card, false, false);
      card->show_all();
    }
  }
}

HomePageView::SharedProduct HomePageView::sharedProduct(std::size_t i) const {
  // The catalogue is never changed: a card's actions hold its product through it, uncopied.
  return SharedProduct(products_.catalogue(), &products_[i]);
}

bool HomePageView::needsMore() const {
  if (built_ >= products_.size()) return false;
  auto adj = scroll_.get_vadjustment();
  // Cards until two pages below what is visible.
  return adj->get_upper() < adj->get_value() + 3 * std::max(adj->get_page_size(), 200.0);
}

void HomePageView::scheduleTopUp() {
  if (topUpScheduled_ || !needsMore()) return;
  topUpScheduled_ = true;
  Guard alive = guard();
  // Cards below the visible part wait until the frame that shows the visible ones is drawn:
  // built before it, they would hold that frame back.
  if (firstFramePending_ && afterNextPaint(*this, [this, alive] {
        if (!alive.alive()) return;
        topUpScheduled_ = false;
        scheduleTopUp();
      })) {
    firstFramePending_ = false;
    return;
  }
  Glib::signal_idle().connect_once(
      [this, alive] {
        if (!alive.alive()) return;
        topUpScheduled_ = false;
        safeCall("Product cards", [this] {
          if (needsMore()) buildChunk(kChunk);
          onScroll();
        });
      },
      Glib::PRIORITY_LOW);
}

void HomePageView::onScroll() {
  scheduleTopUp();
  auto adj = scroll_.get_vadjustment();
  if (adj->get_upper() <= adj->get_page_size()) return;
  bool atEnd = adj->get_value() + adj->get_page_size() >= adj->get_upper() - 1;
  if (!atEnd || built_ < products_.size()) return;
  if (catalogue_.isLoadingMore() || catalogue_.hasReachedEnd()) return;
  if (std::holds_alternative<SearchResponseState>(catalogue_.state())) return;
  catalogue_.add(LoadMoreHomeDataEvent{});
}

Gtk::Widget* HomePageView::priceBlock(const HomeData& product) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  box->set_name("priceBlock");
  if (product.hasSpecialPrice()) {
    auto* old = label(formatPrice(valueText(product.price)), "product-old-price");
    old->set_name("oldPrice");
    auto attrs = Pango::AttrList();
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attrs.insert(strike);
    old->set_attributes(attrs);
    auto* special = label(formatPrice(valueText(product.special)), "product-special");
    special->set_name("specialPrice");
    box->pack_start(*old, false, false);
    box->pack_start(*special, false, false);
  } else {
    auto* price = label(formatPrice(valueText(product.price)), "product-price");
    price->set_name("price");
    box->pack_start(*price, false, false);
  }
  return box;
}

Gtk::Widget* HomePageView::stockMark(const HomeData& product) {
  StockStatus status = stockStatus(product.stock, threshold_);
  if (status == StockStatus::inStock) return nullptr;
  auto* mark =
      Gtk::make_managed<Gtk::Label>(status == StockStatus::outOfStock ? "Out of stock" : "Low stock");
  mark->set_name("stockMark");
  addClass(*mark, "stock-mark");
  addClass(*mark, status == StockStatus::outOfStock ? "stock-out" : "stock-low");
  mark->set_halign(Gtk::ALIGN_START);
  mark->set_valign(Gtk::ALIGN_START);
  mark->set_margin_start(4);
  mark->set_margin_top(4);
  return mark;
}

Gtk::Widget* HomePageView::buildListCard(SharedProduct shown) {
  const HomeData& product = *shown;
  const std::int64_t quantity = cartQuantity(product, cartLines_);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  card->set_name("productCard " + std::to_string(product.productId.value_or(0)));
  addClass(*card, "product-card");

  auto* picture = Gtk::make_managed<Gtk::Overlay>();
  picture->add(*ImageView(*card, product.extractHtml(), 72, 72, PictureFit::Cover));
  if (Gtk::Widget* mark = stockMark(product)) picture->add_overlay(*mark);
  card->pack_start(*picture, false, false);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  middle->set_valign(Gtk::ALIGN_CENTER);
  auto* title = label(product.title.value_or(""), "product-title");
  title->set_name("productTitle");
  title->set_line_wrap(true);
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  middle->pack_start(*title, false, false);
  middle->pack_start(*priceBlock(product), false, false);
  if (productWeight(product) > 0) {
    auto* weight =
        label("Product Weight: " + valueText(product.weight) + " " + product.weightUnit.value_or(""),
              "product-small");
    weight->set_name("weightLine");
    middle->pack_start(*weight, false, false);
  }
  card->pack_start(*middle, true, true);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  actions->set_valign(Gtk::ALIGN_CENTER);
  if (quantity != 0 && !isConfigurable(product)) {
    auto* stepper = qtyCounterView(
        *card, static_cast<int>(quantity),
        [this, shown, quantity] { sendWithQuantity(*shown, quantity + 1); },
        [this, shown, quantity] {
          // At 1 the list's minus does nothing: "Remove" removes.
          if (quantity > 1) sendWithQuantity(*shown, quantity - 1);
        });
    stepper->set_name("stepper");
    actions->pack_start(*stepper, false, false);
    auto* remove = flatButton("removeButton");
    remove->add(*Gtk::make_managed<Gtk::Label>("Remove"));
    addClass(*remove, "remove-text");
    remove->signal_clicked().connect(
        [this, shown] { safeCall("Remove", [this, shown] { removeProduct(*shown); }); });
    actions->pack_start(*remove, false, false);
  } else {
    auto* add =
        isConfigurable(product)
            ? iconTextButton("addButton", "Add", "assets/images/configurable_icon.png", "add-button", true)
            : iconTextButton("addButton", "Add", "list-add-symbolic", "add-button");
    add->signal_clicked().connect([this, shown] { safeCall("Add", [this, shown] { addProduct(*shown); }); });
    actions->pack_start(*add, false, false);
  }
  card->pack_start(*actions, false, false);
  return card;
}

Gtk::Widget* HomePageView::buildGridTile(SharedProduct shown) {
  const HomeData& product = *shown;
  const std::int64_t quantity = cartQuantity(product, cartLines_);
  const bool inCart = quantity >= 1 && !isConfigurable(product);
  const bool out = stockStatus(product.stock, threshold_) == StockStatus::outOfStock;
  auto* events = Gtk::make_managed<Gtk::EventBox>();
  // Input only: the tile paints nothing of its own, and a drawn window per tile costs.
  events->set_visible_window(false);
  events->set_name("productTile " + std::to_string(product.productId.value_or(0)));
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  addClass(*tile, "product-tile");
  if (inCart) addClass(*tile, "in-cart");
  events->add(*tile);

  const int pictureHeight = static_cast<int>(tileWidth_ / kTileAspect / 2);
  auto* panel = Gtk::make_managed<Gtk::Overlay>();
  addClass(*panel, "picture-panel");
  panel->set_size_request(-1, pictureHeight);
  panel->add(
      *ImageView(*tile, product.extractHtml(), pictureHeight - 8, tileWidth_ - 8, PictureFit::Contain));
  if (Gtk::Widget* mark = stockMark(product)) panel->add_overlay(*mark);
  if (isConfigurable(product) || product.isWeighted()) {
    auto* kind = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    kind->set_name(isConfigurable(product) ? "optionsMark" : "weightMark");
    addClass(*kind, "kind-mark");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(
        isConfigurable(product) ? "preferences-system-symbolic" : "weather-overcast-symbolic",
        Gtk::ICON_SIZE_MENU);
    if (isConfigurable(product)) kind->pack_start(*icon, false, false);
    kind->pack_start(*Gtk::make_managed<Gtk::Label>(isConfigurable(product) ? "Options" : "Weight"), false,
                     false);
    kind->set_halign(Gtk::ALIGN_END);
    kind->set_valign(Gtk::ALIGN_START);
    kind->set_margin_end(4);
    kind->set_margin_top(4);
    panel->add_overlay(*kind);
  }
  tile->pack_start(*panel, false, false);

  auto* lower = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  lower->set_margin_start(8);
  lower->set_margin_end(8);
  lower->set_margin_bottom(8);
  auto* title = label(product.title.value_or(""), "product-title");
  title->set_name("productTitle");
  title->set_line_wrap(true);
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_max_width_chars(1);
  lower->pack_start(*title, false, false);
  lower->pack_start(*priceBlock(product), false, false);
  if (productWeight(product) > 0) {
    auto* weight = label(valueText(product.weight) + " " + product.weightUnit.value_or(""), "product-small");
    weight->set_name("weightLine");
    lower->pack_start(*weight, false, false);
  }
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  lower->pack_start(*spacer, true, true);

  if (inCart) {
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
    left->signal_clicked().connect([this, shown, quantity] {
      safeCall("Minus", [this, shown, quantity] {
        if (quantity < 2) {
          removeProduct(*shown);
        } else {
          sendWithQuantity(*shown, quantity - 1);
        }
      });
    });
    auto* count = Gtk::make_managed<Gtk::Label>(std::to_string(quantity));
    count->set_name("quantity");
    auto* plus = flatButton("plusButton");
    auto* plusIcon = Gtk::make_managed<Gtk::Image>();
    plusIcon->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    plus->add(*plusIcon);
    plus->signal_clicked().connect([this, shown, quantity] {
      safeCall("Plus", [this, shown, quantity] { sendWithQuantity(*shown, quantity + 1); });
    });
    stepper->pack_start(*left, false, false);
    stepper->pack_start(*count, true, true);
    stepper->pack_start(*plus, false, false);
    lower->pack_start(*stepper, false, false);
  } else if (out) {
    auto* unavailable = iconTextButton("unavailableButton", "Unavailable", "", "unavailable-button");
    unavailable->set_size_request(-1, 34);
    lower->pack_start(*unavailable, false, false);
  } else {
    auto* add = isConfigurable(product)
                    ? iconTextButton("addButton", "Select", "preferences-system-symbolic", "add-button")
                    : iconTextButton("addButton", "Add", "list-add-symbolic", "add-button");
    add->set_size_request(-1, 34);
    add->signal_clicked().connect([this, shown] { safeCall("Add", [this, shown] { addProduct(*shown); }); });
    lower->pack_start(*add, false, false);
  }
  tile->pack_start(*lower, true, true);

  if (!inCart && !out) {
    events->signal_button_release_event().connect([this, shown, events](GdkEventButton* e) {
      if (e->button != 1) return false;
      // A release on the tile's own buttons reaches the tile too: those have their action.
      for (GtkWidget* w = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e));
           w && w != GTK_WIDGET(events->gobj()); w = gtk_widget_get_parent(w)) {
        if (GTK_IS_BUTTON(w)) return false;
      }
      safeCall("Tile", [this, shown] { addProduct(*shown); });
      return true;
    });
  }
  return events;
}

void HomePageView::sendWithQuantity(const HomeData& product, std::int64_t quantity) {
  HomeData copy = product;
  copy.quantity = quantity;
  catalogue_.add(AddProductToCartEvent{std::move(copy), std::nullopt});
}

void HomePageView::removeProduct(const HomeData& product) {
  // The removal is queued on the cart's queue; the reload reads after it.
  spawn(removeItemFromCart(cartItemRef(product)));
  catalogue_.add(FetchCartDataEvent{});
}

void HomePageView::addProduct(const HomeData& product) {
  HomeScreenBloc* catalogue = &catalogue_;
  if (isConfigurable(product)) {
    spawn(showProductOptionDialog(navigator_, product, [catalogue](HomeData chosen) {
      catalogue->add(AddProductToCartEvent{std::move(chosen), std::nullopt});
    }));
    return;
  }
  if (product.isWeighted()) {
    HomeData copy = product;
    spawn(showWeightPromptDialog(navigator_, product.title.value_or(""), valueText(product.weight),
                                 product.weightUnit, [catalogue, copy](double weight) mutable {
                                   copy.quantity = 1;
                                   catalogue->add(AddProductToCartEvent{copy, weight});
                                 }));
    return;
  }
  sendWithQuantity(product, 1);
}

}  // namespace till
