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
#include "platform/ui/destroy_widget.h"
#include "screens/pos_home_screen/views/product_option_dialog.h"

namespace till {
namespace {

constexpr int kGap = 14;
constexpr int kListGap = 8;
constexpr int kTileMax = 220;
constexpr int kSide = 12;
constexpr int kTop = 8;
// Room below the last row for the floating cart bar.
constexpr int kBottom = 80;
// Rows kept filled beyond the visible ones, above and below: a small scroll step shows
// cards already filled.
constexpr long kRowsAround = 1;
// Cards kept hidden for the next products beyond those shown.
constexpr std::size_t kSpareCards = 24;

constexpr const char* kCardsCss =
    R"css(.product-card { background-color: @light_card; border-radius: 10px; padding: 8px; }
.dark .product-card { background-color: @dark_card; }
.product-tile { background-color: @light_card; border-radius: 10px; border: 1px solid rgba(0,0,0,0.08); padding: 0; }
.dark .product-tile { background-color: @dark_card; border-color: rgba(255,255,255,0.12); }
.product-title { font-weight: 600; }
.product-price { font-weight: 700; }
.product-special { font-weight: 700; color: @primary; }
.dark .product-special { color: mix(@primary, @white, 0.6); }
.product-old-price { color: @old_price_light; }
.dark .product-old-price { color: @old_price_dark; }
.product-small { font-size: 12px; }
.stock-mark { color: @white; font-size: 11px; font-weight: 600; border-radius: 4px; padding: 1px 5px; }
.stock-mark.stock-out { background-color: @error; }
.stock-mark.stock-low { background-color: @warning; color: @black; }
/* The list card's mark covers its picture, corners and all. */
.stock-cover { color: @white; font-size: 11px; font-weight: 700; border-radius: 8px; }
.stock-cover.stock-out { background-color: alpha(@error, 0.8); }
.stock-cover.stock-low { background-color: rgba(0,0,0,0.5); }
.kind-mark { background-color: rgba(0,0,0,0.6); color: @white; font-size: 11px; border-radius: 4px; padding: 1px 5px; }
.picture-panel { background-color: @light_container; border-radius: 10px 10px 0 0; }
.dark .picture-panel { background-color: @dark_container; }
/* Flat, as drawn: the theme's soft shadow under a button is painted blurred on every frame,
   which cost more than the rest of a tile's drawing. */
.add-button { background-image: none; background-color: @add_green; color: @white; border: none; border-radius: 8px; box-shadow: none; }
.add-button label { color: @white; font-weight: 600; }
.unavailable-button { background-image: none; background-color: @text_grey; border: none; border-radius: 8px; box-shadow: none; }
.unavailable-button label { color: @white; }
.remove-text, .remove-text label { color: @remove_text_light; padding: 0; min-height: 0; }
.dark .remove-text, .dark .remove-text label { color: @remove_text_dark; }
.tile-stepper { background-color: alpha(@primary, 0.12); border-radius: 8px; }
.tile-stepper button { background: none; border: none; box-shadow: none; min-height: 0; padding: 2px 8px; }
.tile-stepper .delete-icon { color: @color_red; }
.loading-more { background-color: rgba(0,0,0,0.55); padding: 6px; }
.loading-more label { color: @white; }
)css";

std::string valueText(const JsonValue& v) { return v.isNull() ? std::string() : v.textForm(); }

struct FormSizes {
  int columns = 1;
  int tile = 0;       // a tile's width (also given to a list card, which does not use it)
  int cardWidth = 0;  // a card's width in this form
};

// A form's sizes at the page's width; a list card takes the list's width (the layout's, which
// leaves out a scroll bar's own room).
FormSizes formSizes(bool grid, int width, int listWidth) {
  FormSizes sizes;
  // The margins, and room for a scroll bar that overlays.
  const int usable = std::max(1, width - 2 * kSide - 16);
  if (grid)
    sizes.columns = std::max(1, static_cast<int>(std::ceil(double(usable + kGap) / double(kTileMax + kGap))));
  // A few pixels of slack per tile for its border.
  sizes.tile = std::max(80, std::min(kTileMax, (usable - kGap * (sizes.columns - 1)) / sizes.columns - 4));
  sizes.cardWidth = grid ? sizes.tile : std::max(1, listWidth - 2 * kSide);
  return sizes;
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
    : navigator_(navigator),
      catalogue_(catalogue),
      formCards_{RowWindow<ProductCard>(kSpareCards), RowWindow<ProductCard>(kSpareCards)} {
  cardHooks_.make = [this]() -> ProductCard& {
    ProductCard& card = makeCard(grid_);
    card.show();
    return card;
  };
  cardHooks_.fill = [this](ProductCard& card, std::size_t index) { fillCard(card, index); };
  cardHooks_.putAway = [this](ProductCard& card) { putAway(card); };
  actions_.add = [this](const HomeData& product) { addProduct(product); };
  actions_.setQuantity = [this](const HomeData& product, std::int64_t quantity) {
    sendWithQuantity(product, quantity);
  };
  actions_.remove = [this](const HomeData& product) { removeProduct(product); };
  set_name("homePageView");
  addScreenCss("productCards", kCardsCss);
  scroll_.set_name("productScroller");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  layout_.set_name("productList");
  // The layout scrolls itself: no viewport between.
  scroll_.add(layout_);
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
  failure_.set_name("catalogueFailure");
  failure_.set_line_wrap(true);
  failure_.set_justify(Gtk::JUSTIFY_CENTER);
  failure_.set_max_width_chars(60);
  failure_.set_margin_start(24);
  failure_.set_margin_end(24);
  failure_.set_halign(Gtk::ALIGN_CENTER);
  failure_.set_valign(Gtk::ALIGN_CENTER);
  failure_.set_no_show_all(true);
  add_overlay(failure_);
  show_all_children();

  // The page's width picks the form; the layout's (without a scroll bar that takes room of
  // its own) gives a list card its width.
  signal_size_allocate().connect([this](Gtk::Allocation& a) {
    if (a.get_width() == width_) return;
    width_ = a.get_width();
    relayoutSoon_.schedule();
  });
  layout_.signal_size_allocate().connect([this](Gtk::Allocation& a) {
    if (a.get_width() == layoutWidth_) return;
    layoutWidth_ = a.get_width();
    relayoutSoon_.schedule();
  });
  placeWhenScrolled(scroll_.get_vadjustment(), guard(), "Product cards", [this] { place(false); });
}

void HomePageView::relayout() {
  const bool grid = width_ >= kGridFromWidth;
  const FormSizes sizes = formSizes(grid, width_, layoutWidth_ > 1 ? std::min(layoutWidth_, width_) : width_);
  const int columns = sizes.columns, tile = sizes.tile, cardWidth = sizes.cardWidth;
  const bool changed = !sized_ || grid != grid_ || columns != columns_ || cardWidth != cardWidth_;
  sized_ = true;
  if (!changed) return;
  const bool formChanged = grid != grid_;
  if (formChanged) {
    grid_ = grid;
    layout_.set_name(grid_ ? "productGrid" : "productList");
  }
  columns_ = columns;
  tileWidth_ = tile;
  cardWidth_ = cardWidth;
  const int rowWidth = columns_ * cardWidth_ + (columns_ - 1) * kGap;
  left_ = grid_ ? std::max(kSide, (width_ - rowWidth) / 2) : kSide;
  measure();
  resize();
  place(true, true);
  if (formChanged) retireCards(!grid_);
}

ProductCard& HomePageView::probeFor(bool grid) {
  ProductCard*& probe = probes_[grid ? 1 : 0];
  if (!probe) {
    probe = Gtk::make_managed<ProductCard>(grid, actions_, priceFormat_);
    layout_.put(*probe, 0, 0);
    probe->show_all();
    // Measured, never mapped.
    probe->set_child_visible(false);
  }
  return *probe;
}

void HomePageView::measure() {
  if (!probeProduct_) {
    // Two lines of title, a special price and a weight line, in the cart: every part that
    // adds height.
    probeProduct_ = std::make_shared<HomeData>();
    probeProduct_->productId = 0;
    probeProduct_->title = "Wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww";
    probeProduct_->price = JsonValue(std::string("99999.99"));
    probeProduct_->special = JsonValue(std::string("9999.99"));
    probeProduct_->weight = JsonValue(std::string("9.99"));
    probeProduct_->weightUnit = "kg";
  }
  probe_ = &probeFor(grid_);
  probe_->fill(probeProduct_, 1, threshold_, tileWidth_);
  // A tile asks for its own height by its width; a list card only for the width.
  if (!grid_) probe_->set_size_request(cardWidth_, -1);
  int minimum = 0, natural = 0;
  probe_->get_preferred_height_for_width(cardWidth_, minimum, natural);
  cardHeight_ = std::max(1, std::max(minimum, natural));
  pitch_ = cardHeight_ + (grid_ ? kGap : kListGap);
}

std::size_t HomePageView::extent() const {
  // The catalogue's first pages stand for the whole catalogue: the rest comes as it is shown.
  const std::size_t all = products_.catalogue()->size();
  if (products_.isPrefix() && !catalogue_.hasReachedEnd() && all > products_.size()) return all;
  return products_.size();
}

std::size_t HomePageView::rowCount() const {
  const std::size_t columns = static_cast<std::size_t>(std::max(1, columns_));
  return (extent() + columns - 1) / columns;
}

std::size_t HomePageView::cardsAlive() const {
  return formCards_[0].alive() + formCards_[1].alive() + (probes_[0] ? 1 : 0) + (probes_[1] ? 1 : 0);
}

void HomePageView::resize() {
  const std::size_t rows = rowCount();
  const int gap = grid_ ? kGap : kListGap;
  const long long height = rows == 0 ? 0 : kTop + static_cast<long long>(rows) * pitch_ - gap + kBottom;
  layout_.set_size(static_cast<guint>(std::max(1, layoutWidth_)),
                   static_cast<guint>(std::min<long long>(height, G_MAXINT)));
}

ProductCard* HomePageView::shownCard(std::int64_t productId) const {
  for (ProductCard* card : cards().shown()) {
    const ProductCard::SharedProduct& product = card->product();
    if (product && product->productId == productId) return card;
  }
  return nullptr;
}

ProductCard* HomePageView::cardAt(std::size_t index) const { return cards().at(index); }

const std::vector<CartModel>& HomePageView::lines() const {
  static const std::vector<CartModel> none;
  return cartLines_ ? *cartLines_ : none;
}

void HomePageView::setProducts(ProductList products, SharedCartLines cartLines) {
  // A longer run of the same catalogue's first products (a next page) keeps its place.
  const bool continues = products.continues(products_);
  products_ = std::move(products);
  cartLines_ = std::move(cartLines);
  pagesAskedTo_ = 0;
  failure_.set_visible(loadFailure_ && products_.empty());
  priceFormat_ = storedCurrencyFormat();
  try {
    threshold_ = appStoragePref().getCurrencyData().lowStockThreshold();
  } catch (const std::exception& e) {
    consoleLine(std::string("The low-stock threshold cannot be read: ") + e.what());
    threshold_ = 0;
  }
  // Before the first width, cards would be built for a form that may not be the one shown:
  // the first layout fills them.
  if (!sized_) return;
  stale_ = true;
  resize();
  // A new list starts at the top (the move places its cards), its first frame showing only the
  // rows in view.
  freshList_ = !continues;
  if (!continues) scroll_.get_vadjustment()->set_value(0);
  if (stale_) place(true);
}

void HomePageView::setCartLines(SharedCartLines cartLines) {
  cartLines_ = std::move(cartLines);
  // Only the cards whose cart quantity changed change, and only in their buttons.
  for (ProductCard* card : cards().shown()) card->setQuantity(cartQuantity(*card->product(), lines()));
}

void HomePageView::setLoadFailure(std::optional<std::string> reason) {
  loadFailure_ = std::move(reason);
  if (loadFailure_) failure_.set_text("The catalogue could not be loaded: " + *loadFailure_);
  failure_.set_visible(loadFailure_ && products_.empty());
}

void HomePageView::setLoadingMore(bool on) {
  // The page keeps the cart bar's room below the view: the strip needs no lift.
  strip_->set_visible(on);
}

void HomePageView::place(bool refill, bool aroundLater) {
  if (!sized_ || pitch_ <= 0) return;
  refill = refill || stale_;
  aroundLater = aroundLater || (stale_ && freshList_);
  stale_ = false;
  freshList_ = false;
  const auto adj = scroll_.get_vadjustment();
  const double top = adj->get_value();
  double page = adj->get_page_size();
  if (page <= 0) page = std::max(layout_.get_allocated_height(), 600);
  const std::size_t all = extent();
  // A new form or a new list fills only the cards of the rows in view for the frame that shows
  // it; the rows around follow once it is painted. Cards that leave from where the view is not
  // stay there as they are until then: hiding them and showing them again costs more.
  auto fillAround = [this, alive = guard()] {
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.alive()) safeCall("Product cards", [this] { place(false); });
    });
  };
  aroundLater = aroundLater && afterNextPaint(*this, fillAround);
  const RowSpan span = rowsInView(top, page, kTop, pitch_, static_cast<std::size_t>(columns_),
                                  aroundLater ? 0 : kRowsAround, all);
  const std::size_t to = span.to;
  const std::size_t shownTo = std::min(to, products_.size());
  const std::size_t shownFrom = std::min(span.from, shownTo);
  auto outOfView = [this, top, page](std::size_t index) {
    const long long y = kTop + static_cast<long long>(index / static_cast<std::size_t>(columns_)) * pitch_;
    return y + cardHeight_ <= top || y >= top + page;
  };
  cards().show(shownFrom, shownTo, refill, cardHooks_,
               aroundLater ? std::function<bool(std::size_t)>(outOfView) : nullptr);
  if (to > products_.size()) askForPages(to);
  schedulePrepare();
}

void HomePageView::fillCard(ProductCard& card, std::size_t index) {
  SharedProduct product = sharedProduct(index);
  const std::int64_t quantity = cartQuantity(*product, lines());
  card.fill(std::move(product), quantity, threshold_, tileWidth_);
  card.set_size_request(cardWidth_, cardHeight_);
  moveCard(card, index);
  if (!card.get_visible()) card.show();
}

void HomePageView::moveCard(ProductCard& card, std::size_t index) {
  const std::size_t columns = static_cast<std::size_t>(columns_);
  const int column = static_cast<int>(index % columns);
  const long long y = kTop + static_cast<long long>(index / columns) * pitch_;
  const int x = left_ + column * (cardWidth_ + kGap);
  layout_.move(card, x, static_cast<int>(std::min<long long>(y, G_MAXINT)));
}

ProductCard& HomePageView::makeCard(bool grid) {
  auto* card = Gtk::make_managed<ProductCard>(grid, actions_, priceFormat_);
  ++cardsMade_;
  // Placed once in the window before it is filled, as when it is filled again: its parts
  // follow the window's theme. Its parts shown; the card itself is shown by its caller.
  layout_.put(*card, 0, 0);
  card->show_all_children();
  return *card;
}

void HomePageView::putAway(ProductCard& card) {
  // The catalogue stays alive as long as a card holds one of its products.
  card.release();
  card.hide();
}

void HomePageView::retireCards(bool retiredForm) {
  // The old form's cards are kept hidden for the way back. Those where the new form's view is
  // not stay as they are until the frame that shows it is painted; what the old form holds
  // beyond a view ends then: that frame waits for neither.
  const auto adj = scroll_.get_vadjustment();
  const double top = adj->get_value();
  double page = adj->get_page_size();
  if (page <= 0) page = std::max(layout_.get_allocated_height(), 600);
  RowWindow<ProductCard>& retired = formCards_[retiredForm ? 1 : 0];
  retired.putAllAway(cardHooks_, [top, page](const ProductCard& card) {
    const Gtk::Allocation at = card.get_allocation();
    return at.get_y() + at.get_height() <= top || at.get_y() >= top + page;
  });
  Guard alive = guard();
  auto trim = [this, retiredForm, alive] {
    // Gone with the page otherwise (they are its layout's children).
    if (!alive.alive()) return;
    RowWindow<ProductCard>& cards = formCards_[retiredForm ? 1 : 0];
    // Unless that form is shown again meanwhile: its show took the lingering ones.
    if (retiredForm != grid_) cards.putAllAway(cardHooks_);
    cards.trimSpares(cardsInView(retiredForm));
  };
  bool waiting = afterNextPaint(*this, [trim] {
    Glib::signal_idle().connect_once([trim] { safeCall("Product cards", trim); }, Glib::PRIORITY_LOW);
  });
  if (!waiting) trim();
}

std::size_t HomePageView::cardsInView(bool grid) {
  if (!probeProduct_) return 0;
  // At the page's width, or at the nearest width that shows the form. The probe is filled
  // here only (while its form is not shown): filled the same each time, it measures from
  // GTK's cache.
  const int width = grid ? std::max(width_, kGridFromWidth) : std::min(width_, kGridFromWidth - 1);
  const FormSizes sizes = formSizes(grid, width, width);
  ProductCard& probe = probeFor(grid);
  probe.fill(probeProduct_, 1, threshold_, sizes.tile);
  int minimum = 0, natural = 0;
  probe.get_preferred_height_for_width(sizes.cardWidth, minimum, natural);
  const int pitch = std::max(1, std::max(minimum, natural)) + (grid ? kGap : kListGap);
  double page = scroll_.get_vadjustment()->get_page_size();
  if (page <= 0) page = std::max(layout_.get_allocated_height(), 600);
  const auto rows = static_cast<std::size_t>(std::ceil(page / pitch)) + 1;
  return rows * static_cast<std::size_t>(sizes.columns);
}

bool HomePageView::buildOtherSpare() {
  if (!sized_ || !layout_.get_realized()) return false;
  RowWindow<ProductCard>& other = formCards_[grid_ ? 0 : 1];
  if (other.alive() >= cardsInView(!grid_)) return false;
  ProductCard& card = makeCard(!grid_);
  card.prepareUnshown();
  other.addSpare(card);
  return true;
}

void HomePageView::askForPages(std::size_t end) {
  if (end <= pagesAskedTo_ || catalogue_.isLoadingMore() || catalogue_.hasReachedEnd()) return;
  if (std::holds_alternative<SearchResponseState>(catalogue_.state())) return;
  pagesAskedTo_ = end;
  catalogue_.add(LoadMoreHomeDataEvent{end});
}

HomePageView::SharedProduct HomePageView::sharedProduct(std::size_t i) const {
  // Read from the catalogue's text once for the card, which holds it while it shows it.
  return std::make_shared<const HomeData>(products_[i]);
}

void HomePageView::schedulePrepare() {
  if (prepareScheduled_) return;
  auto waiting = [](const ProductCard* card) { return !card->prepared(); };
  if (std::none_of(cards().shown().begin(), cards().shown().end(), waiting)) return;
  prepareScheduled_ = true;
  Guard alive = guard();
  // After the frame that shows the cards, when nothing else waits: a few cards per turn.
  bool waitingForPaint = afterNextPaint(*this, [this, alive] {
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
  if (!waitingForPaint) prepareScheduled_ = false;
}

bool HomePageView::prepareSome() {
  int prepared = 0;
  for (ProductCard* card : cards().shown()) {
    if (card->prepared() || !card->get_realized()) continue;
    card->prepare();
    if (++prepared == 2) return true;
  }
  return buildOtherSpare();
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
