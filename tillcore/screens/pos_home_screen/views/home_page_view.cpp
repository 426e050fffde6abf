#include "screens/pos_home_screen/views/home_page_view.h"

#include <algorithm>
#include <cmath>

#include "Database/app_storage.h"
#include "Models/json_record.h"
#include "app_widgets/app_widgets.h"
#include "app_widgets/weight_prompt_dialog.h"
#include "helper/alert_message.h"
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
// Cards kept hidden for later lists beyond those a list shows.
constexpr std::size_t kSpareCards = 48;

std::string cardsCss() {
  std::string css;
  css += ".product-card { background-color: " + std::string(kCardLight) +
         "; border-radius: 10px; padding: 8px; }\n";
  css += ".dark .product-card { background-color: " + std::string(kCardDark) + "; }\n";
  css += ".product-tile { background-color: " + std::string(kCardLight) +
         "; border-radius: 10px; border: 1px solid rgba(0,0,0,0.08); padding: 0; }\n";
  css += ".dark .product-tile { background-color: " + std::string(kCardDark) +
         "; border-color: rgba(255,255,255,0.12); }\n";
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
  css += ".stock-mark.stock-out { background-color: #BB2124; }\n";
  css += ".stock-mark.stock-low { background-color: #F0AD4E; color: #000000; }\n";
  // The list card's mark covers its picture, corners and all.
  css += ".stock-cover { color: #FFFFFF; font-size: 11px; font-weight: 700; border-radius: 8px; }\n";
  css += ".stock-cover.stock-out { background-color: rgba(187,33,36,0.8); }\n";
  css += ".stock-cover.stock-low { background-color: rgba(0,0,0,0.5); }\n";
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
  actions_.add = [this](const HomeData& product) { addProduct(product); };
  actions_.setQuantity = [this](const HomeData& product, std::int64_t quantity) {
    sendWithQuantity(product, quantity);
  };
  actions_.remove = [this](const HomeData& product) { removeProduct(product); };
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
  // Both forms stay in the page, one shown: a widget taken out of the page would keep the
  // page's insensitivity from the time it was taken out (the first load), as GTK hands a
  // parent's insensitivity down but never takes it back from a widget out of the tree.
  forms_.pack_start(listBox_, true, true);
  forms_.pack_start(flow_, true, true);
  listBox_.set_no_show_all(true);
  flow_.set_no_show_all(true);
  listBox_.show();
  scroll_.add(forms_);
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
  bool changed = !sized_ || grid != grid_ || (grid && (columns != columns_ || tile != tileWidth_));
  sized_ = true;
  columns_ = columns;
  tileWidth_ = std::max(80, tile);
  if (!changed) return;
  if (grid != grid_) {
    // The other form's cards are of no use here.
    dropCards(0);
    grid_ = grid;
    listBox_.set_visible(!grid_);
    flow_.set_visible(grid_);
  }
  // The width asked for stays one tile: the columns follow the width given, never the other
  // way round (a wider request would widen the window and add columns again).
  flow_.set_min_children_per_line(1);
  flow_.set_max_children_per_line(static_cast<guint>(columns_));
  // Where the cards stand changes with the columns.
  hideStale();
  rebuildAll();
}

ProductCard* HomePageView::shownCard(std::int64_t productId) const {
  for (std::size_t i = 0; i < built_ && i < cards_.size(); ++i) {
    const ProductCard::SharedProduct& product = cards_[i]->product();
    if (product && product->productId == productId) return cards_[i];
  }
  return nullptr;
}

const std::vector<CartModel>& HomePageView::lines() const {
  static const std::vector<CartModel> none;
  return cartLines_ ? *cartLines_ : none;
}

void HomePageView::setProducts(ProductList products, SharedCartLines cartLines) {
  bool sameList = products.sameAs(products_);
  products_ = std::move(products);
  cartLines_ = std::move(cartLines);
  if (!sameList) {
    // A new list starts at the top with its first cards; the same list keeps its place.
    scroll_.get_vadjustment()->set_value(0);
    staleEnd_ = std::max(staleEnd_, built_);
    built_ = 0;
  }
  // Before the first width, cards would be built for a form that may not be the one shown:
  // the first layout fills them.
  if (sized_) rebuildAll();
}

void HomePageView::setCartLines(SharedCartLines cartLines) {
  cartLines_ = std::move(cartLines);
  // Only the cards whose cart quantity changed change, and only in their buttons.
  for (std::size_t i = 0; i < built_; ++i)
    cards_[i]->setQuantity(cartQuantity(*cards_[i]->product(), lines()));
}

void HomePageView::setLoadingMore(bool on) {
  // The page keeps the cart bar's room below the view: the strip needs no lift.
  strip_->set_visible(on);
}

void HomePageView::rebuildAll() {
  const std::size_t shownBefore = std::max(built_, staleEnd_);
  // The cards the first frame shows are filled now: the first few, or as many as an earlier
  // list showed in the visible part.
  const auto adj = scroll_.get_vadjustment();
  const double visibleEnd = adj->get_value() + adj->get_page_size();
  std::size_t keep = std::max(built_, kFirstCards);
  for (std::size_t i = keep; i < shownBefore && i < cards_.size(); ++i) {
    if (slotOf(*cards_[i]).get_allocation().get_y() <= visibleEnd) keep = i + 1;
  }
  priceFormat_ = storedCurrencyFormat();
  try {
    threshold_ = appStoragePref().getCurrencyData().lowStockThreshold();
  } catch (const std::exception& e) {
    consoleLine(std::string("The low-stock threshold cannot be read: ") + e.what());
    threshold_ = 0;
  }
  built_ = 0;
  buildChunk(std::min(keep, products_.size()));
  // The cards below stay where they are, emptied, and are filled again after that frame
  // (hiding a card costs more than filling it); past the list's end they are hidden now.
  staleEnd_ = std::min(shownBefore, products_.size());
  for (std::size_t i = built_; i < shownBefore && i < cards_.size(); ++i) {
    cards_[i]->release();
    if (i >= staleEnd_) slotOf(*cards_[i]).hide();
  }
  staleEnd_ = std::max(staleEnd_, built_);
  dropCards(std::max(staleEnd_, built_ + kSpareCards));
  firstFramePending_ = true;
  scheduleTopUp();
}

void HomePageView::hideStale() {
  for (std::size_t i = built_; i < staleEnd_ && i < cards_.size(); ++i) slotOf(*cards_[i]).hide();
  staleEnd_ = built_;
}

Gtk::Widget& HomePageView::slotOf(ProductCard& card) {
  // The grid holds each card in a child of its own.
  return grid_ ? *card.get_parent() : card;
}

void HomePageView::dropCards(std::size_t keep) {
  while (cards_.size() > keep) {
    ProductCard* card = cards_.back();
    cards_.pop_back();
    if (Gtk::Widget* flowChild = dynamic_cast<Gtk::FlowBoxChild*>(card->get_parent())) {
      flow_.remove(*flowChild);
    } else {
      listBox_.remove(*card);
    }
  }
  if (built_ > cards_.size()) built_ = cards_.size();
  staleEnd_ = std::min(std::max(staleEnd_, built_), cards_.size());
}

void HomePageView::buildChunk(std::size_t count) {
  std::size_t end = std::min(products_.size(), built_ + count);
  for (; built_ < end; ++built_) {
    SharedProduct product = sharedProduct(built_);
    const std::int64_t quantity = cartQuantity(*product, lines());
    if (built_ < cards_.size()) {
      ProductCard& card = *cards_[built_];
      card.fill(std::move(product), quantity, threshold_, tileWidth_);
      slotOf(card).show();
      continue;
    }
    auto* card = Gtk::make_managed<ProductCard>(grid_, actions_, priceFormat_);
    cards_.push_back(card);
    // Filled once in the window, as when it is filled again: its parts follow the window's theme.
    if (grid_) {
      flow_.add(*card);
    } else {
      listBox_.pack_start(*card, false, false);
    }
    card->fill(std::move(product), quantity, threshold_, tileWidth_);
    card->show_all();
    slotOf(*card).show();
  }
}

HomePageView::SharedProduct HomePageView::sharedProduct(std::size_t i) const {
  // The catalogue is never changed: a card's actions hold its product through it, uncopied.
  return SharedProduct(products_.catalogue(), &products_[i]);
}

bool HomePageView::needsMore() const {
  if (built_ >= products_.size()) return false;
  if (built_ < staleEnd_) return true;
  auto adj = scroll_.get_vadjustment();
  // Cards until two pages below what is visible.
  return adj->get_upper() < adj->get_value() + 3 * std::max(adj->get_page_size(), 200.0);
}

void HomePageView::scheduleTopUp() {
  if (topUpScheduled_) return;
  if (!needsMore()) {
    // Every card the list needs is filled (a short list is at once): the parts are next.
    schedulePrepare();
    return;
  }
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
          if (!needsMore()) {
            hideStale();
            schedulePrepare();
          }
          onScroll();
        });
      },
      Glib::PRIORITY_LOW);
}

void HomePageView::schedulePrepare() {
  if (prepareScheduled_ ||
      std::all_of(cards_.begin(), cards_.end(), [](const ProductCard* card) { return card->prepared(); }))
    return;
  prepareScheduled_ = true;
  Guard alive = guard();
  // After the frame that shows the cards, when nothing else waits: a few cards per turn.
  bool waiting = afterNextPaint(*this, [this, alive] {
    if (!alive.alive()) return;
    Glib::signal_idle().connect(
        [this, alive] {
          if (!alive.alive()) return false;
          bool more = false;
          safeCall("Product cards", [&] { more = prepareSome(); });
          if (!more) prepareScheduled_ = false;
          return more;
        },
        Glib::PRIORITY_LOW + 50);
  });
  if (!waiting) prepareScheduled_ = false;
}

bool HomePageView::prepareSome() {
  int prepared = 0;
  for (ProductCard* card : cards_) {
    if (card->prepared() || !card->get_realized()) continue;
    card->prepare();
    if (++prepared == 2) return true;
  }
  return false;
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

bool HomePageView::refused(const HomeData& product) {
  std::optional<std::string> refusal = cartLineRefusal(product);
  if (refusal) ShowToast::showErrorToast(*this, *refusal);
  return refusal.has_value();
}

void HomePageView::sendWithQuantity(const HomeData& product, std::int64_t quantity) {
  if (refused(product)) return;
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
  if (refused(product)) return;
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
