/*
 * Builds the selling page and keeps it in step with HomeScreenBloc. Typing, tab changes, scanned
 * codes and cart notices become events added to the controller. The states it emits come back
 * through onState, which stores their data, hands it to the product and category views and ends in
 * redraw. Redrawing changes the existing tab bar and cart bar in place and works out the loader's
 * visibility again. A scanned code takes a coroutine road of its own, ending in a toast, a dialog
 * or an add-to-cart event. Dialog callbacks check a Guard or capture the controller instead of the
 * page.
 */
#include "screens/pos_home_screen/views/pos_home_screen_view.h"

#include "AppConstants/notify_topics.h"
#include "AppConstants/route_names.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "app_widgets/weight_prompt_dialog.h"
#include "helper/alert_message.h"
#include "helper/extensions.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/ui/destroy_widget.h"
#include "platform/ui/route_page.h"
#include "screens/pos_category_screen/views/category_page_view.h"
#include "screens/pos_home_screen/views/bar_code_views.h"
#include "screens/pos_home_screen/views/home_page_view.h"

namespace till {
namespace {

// The class names here are the ones given with addClass in the constructor and in redrawBar, so
// both sides change together. The @ colours have to be defined by the theme's own CSS. The dark
// loader card applies when an ancestor carries the class "dark".
constexpr const char* kHomeCss =
    R"css(.home-total-bar { background-image: none; background-color: @primary; border: none; border-radius: 12px; padding: 0 14px; }
.home-total-bar label { color: @white; font-weight: 600; }
.home-total-bar image { color: @white; }
.home-total-bar .count-pill { background-color: @white; color: @primary; border-radius: 12px; padding: 2px 10px; }
.home-total-bar .bar-separator { background-color: rgba(255,255,255,0.6); }
.home-loader { background-color: rgba(0,0,0,0.35); }
.home-loader .loader-card { background-color: @light_card; border-radius: 10px; padding: 16px 24px; }
.dark .home-loader .loader-card { background-color: @dark_card; }
)css";

// The bar's height, its distance from the bottom and a small gap above it.
constexpr int kTotalBarRoom = 52 + 12 + 8;

// A list not loaded yet counts as 0, so the tab reads "Products (0)" until the first products
// arrive.
std::size_t countOf(const std::optional<ProductList>& list) { return list ? list->size() : 0; }

}  // namespace

// Stacks three layers in overlay_: the page's content, the slot of the cart bar, then the loader.
// Listening and loading start after the widgets exist, because onState uses the child views and
// the tab slot without checking them. The navigator and the controller are held by reference and
// must outlive the page.
PosHomeScreenView::PosHomeScreenView(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      catalogue_(context.read<HomeScreenBloc>()) {
  set_name("posHomeScreenView");
  addClass(*this, "till-page");
  addScreenCss("homeScreen", kHomeCss);

  // products_ has no value yet at this point, so with a connection the page starts under its
  // loader. Without one it starts open, as nothing can be fetched that would end the loader.
  if (!GlobalData::checkConnection()) {
    showLoader_ = false;
  } else if (GlobalData::productSyncInProgress || !products_ || products_->empty()) {
    showLoader_ = true;
  }

  auto* barCode = Gtk::make_managed<Gtk::Button>();
  barCode->set_name("barCodeButton");
  barCode->set_relief(Gtk::RELIEF_NONE);
  setAccessibleName(*barCode, "Enter bar code");
  barCode->add(*Gtk::make_managed<TintedIcon>("assets/images/bar_code_icon.png", 28, 28));
  barCode->signal_clicked().connect([this] {
    safeCall("Bar code", [this] {
      // The dialog can outlive the page, so its callback carries a guard and drops the code when
      // the page is gone.
      Guard alive = guard();
      spawn(addQrCode(navigator_, [this, alive](std::string code, CodeMode mode) {
        if (alive.alive()) onCode(std::move(code), mode);
      }));
    });
  });
  content_.pack_start(
      *homeAppBar(*this, {barCode}, searchText_, [this](const std::string& text) { onSearch(text); }), false,
      false);
  auto* tabBin = Gtk::make_managed<MaxWidthBin>(420);
  tabSlot_ = Gtk::make_managed<Gtk::Box>();
  tabSlot_->set_size_request(-1, 48);
  tabBin->add(*tabSlot_);
  tabBin->set_halign(Gtk::ALIGN_START);
  content_.pack_start(*tabBin, false, false);
  content_.pack_start(*appDivider(*this, 1), false, false);
  productsView_ = Gtk::make_managed<HomePageView>(navigator_, catalogue_);
  categoryView_ = Gtk::make_managed<CategoryPageView>(navigator_, catalogue_);
  stack_.add(*productsView_, "products");
  stack_.add(*categoryView_, "categories");
  content_.pack_start(stack_, true, true);
  overlay_.add(content_);

  barSlot_ = Gtk::make_managed<Gtk::Box>();
  barSlot_->set_name("homeTotalBarSlot");
  barSlot_->set_valign(Gtk::ALIGN_END);
  barSlot_->set_halign(Gtk::ALIGN_FILL);
  barSlot_->set_margin_start(16);
  barSlot_->set_margin_end(16);
  // This 12 and the button's height of 52 in redrawBar are both part of kTotalBarRoom (52 + 12 + 8
  // = 72). Changing one without the other lets the bar cover the end of the lists or leaves a
  // wider gap.
  barSlot_->set_margin_bottom(12);
  // Keeps show_all_children below from showing an empty slot; redrawBar shows it once the cart has
  // lines.
  barSlot_->set_no_show_all(true);
  overlay_.add_overlay(*barSlot_);
  overlay_.set_overlay_pass_through(*barSlot_, false);

  loader_.set_name("homeLoader");
  addClass(loader_, "home-loader");
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  addClass(*card, "loader-card");
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->start();
  card->pack_start(*spinner, false, false);
  card->pack_start(*Gtk::make_managed<Gtk::Label>("Loading.."), false, false);
  loader_.add(*card);
  loader_.set_no_show_all(true);
  // The loader is skipped by show_all from here on, so what it holds is shown now. Later only the
  // loader itself is shown or hidden.
  card->show_all();
  // Added after the cart bar, so it lies above it and covers the bar as well as the content.
  overlay_.add_overlay(loader_);
  pack_start(overlay_, true, true);
  show_all_children();

  // Subscribed before the first events are added, so that no state they lead to is missed.
  states_ = catalogue_.listen([this](const HomeScreenStates& s) { onState(s); });
  // Loads; the first build in the initial state asks again (dropped while one runs).
  catalogue_.add(FetchHomePageDataEvent{});
  catalogue_.add(FetchCategoryPageDataEvent{});
  if (std::holds_alternative<HomeScreenInitialState>(catalogue_.state()) && !products_)
    catalogue_.add(FetchHomePageDataEvent{});
  cartCleared_ = NotifyCenter::instance().subscribe(
      topics::kNotifyCartCleared, [this](const std::any&) { catalogue_.add(FetchCartDataEvent{}); });
  // The first cart read is put off by kHomeCartLoadDelay (2000 ms). Until some cart read answers,
  // cartLines_ is null and the bar stays hidden.
  cartLoad_ = Timer(kHomeCartLoadDelay, [this] { catalogue_.add(FetchCartDataEvent{}); });
  // The page usually has no window while it is being built, and it can move to another one later;
  // each such change hooks the keys again.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchWindowKeys(); });
  watchWindowKeys();
  redraw();
}

// A sigc::connection does not disconnect itself when destroyed, and the handler on the window
// captures this page, so the window would go on calling a page that is gone.
PosHomeScreenView::~PosHomeScreenView() { windowKeys_.disconnect(); }

// The order matters: without a connection the answer is no, even if showLoader_ is still set. With
// one, a running sync or fetch gives yes whatever showLoader_ says, and only then does the flag
// decide.
bool PosHomeScreenView::isLoaderVisible() const {
  if (!GlobalData::checkConnection()) return false;
  if (GlobalData::productSyncInProgress || catalogue_.isFetchingHomeData() ||
      std::holds_alternative<HomeScreenLoadingState>(catalogue_.state()))
    return true;
  return showLoader_;
}

// What the last redraw put on screen. It can differ from isLoaderVisible, which asks the
// connection and the controller now.
bool PosHomeScreenView::loaderShown() const { return loader_.get_visible(); }

// Each kind of state replaces only the data it brings; the rest stays from earlier states. The
// redraw at the end runs for every state, because the loader also depends on things the state does
// not carry.
void PosHomeScreenView::onState(const HomeScreenStates& state) {
  if (std::holds_alternative<HomeScreenInitialState>(state)) {
    if (!products_) catalogue_.add(FetchHomePageDataEvent{});
  } else if (std::holds_alternative<HomeScreenLoadingState>(state)) {
    if (GlobalData::checkConnection()) showLoader_ = true;
  } else if (auto* s = std::get_if<HomeScreenSuccessState>(&state)) {
    showLoader_ = false;
    products_ = s->products;
    productsView_->setLoadFailure(s->loadFailure);
    productsView_->setProducts(*products_, cartLines_);
    // A reload brings the whole catalogue; a search still typed in the field is asked again,
    // so the list shown is always what the field says.
    if (selectedTab_ == 0 && !searchText_->get_text().empty())
      catalogue_.add(SearchProductsEvent{searchText_->get_text(), false});
  } else if (auto* s = std::get_if<SearchResponseState>(&state)) {
    // During a sync the flag stays up, since a search answer does not mean the catalogue is
    // complete.
    if (!GlobalData::productSyncInProgress) showLoader_ = false;
    products_ = s->products;
    productsView_->setProducts(*products_, cartLines_);
  } else if (auto* s = std::get_if<CategoryScreenSuccessState>(&state)) {
    // The loader a category tap raised ends here as well.
    showLoader_ = false;
    categoryList_ = s->categories;
    categoryView_->setCategories(categoryList_);
  } else if (auto* s = std::get_if<SortCategoryProductsState>(&state)) {
    showLoader_ = false;
    categoryProducts_ = s->products;
    categoryView_->setCategoryProducts(categoryProducts_);
  } else if (std::holds_alternative<RemoveCategoryProductState>(state)) {
    showLoader_ = false;
    // An empty list, not an unset one: the category view is told there is nothing to show.
    categoryProducts_ = ProductList();
    categoryView_->setCategoryProducts(categoryProducts_);
  } else if (auto* s = std::get_if<CartDataSuccessState>(&state)) {
    consoleLine("here is the code");
    // The tax is worked out for the console line only; the bar shows the subtotal that comes with
    // the state.
    consoleLine("original tax: " + shortestText(getCartTax(*s->cartLines, GlobalData::data().couponData())));
    cartLines_ = s->cartLines;
    cartSubtotal_ = s->subtotal;
    productsView_->setCartLines(cartLines_);
    categoryView_->setCartLines(cartLines_);
  }
  productsView_->setLoadingMore(catalogue_.isLoadingMore());
  redraw();
}

void PosHomeScreenView::redraw() {
  redrawTabs();
  redrawBar();
  // The body takes neither clicks nor keys while the loader is over it: the loader takes the
  // clicks, and the window's keys are held back from a focus inside the body
  // (keyHeldBack). Not by making the body insensitive: that restyles and redraws every
  // widget of the page, twice a sync.
  loader_.set_visible(isLoaderVisible());
}

// True stops the key before the window passes it on. A focus outside content_, or no focus at all,
// lets it through, so the rest of the window still answers the keyboard while the loader is up.
bool PosHomeScreenView::keyHeldBack() const {
  if (!loader_.get_visible()) return false;
  const auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
  const Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  return focus && (focus == &content_ || focus->is_ancestor(const_cast<Gtk::Box&>(content_)));
}

void PosHomeScreenView::watchWindowKeys() {
  // Dropped first, so that a repeated call leaves neither a second handler nor one on the window
  // the page has left.
  windowKeys_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // Before the window hands the key to its focus (and to its mnemonics).
  windowKeys_ =
      window->signal_key_press_event().connect([this](GdkEventKey*) { return keyHeldBack(); }, false);
}

// The order of the entries is the tab index used throughout the page: 0 for products, 1 for
// categories. The products count is that of the list shown, so a search that finds 12 turns the
// title into "Products (12)".
void PosHomeScreenView::redrawTabs() {
  std::size_t categories = categoryList_ ? categoryList_->size() : 0;
  std::vector<CustomModel> entries{CustomModel{"Products (" + std::to_string(countOf(products_)) + ")",
                                               std::nullopt, std::string("assets/images/product_icon.png")},
                                   CustomModel{"Categories (" + std::to_string(categories) + ")",
                                               std::nullopt, std::string("assets/images/category_icon.png")}};
  // The bar shown stays: a count that changed is relabelled in place, a tab change only
  // selects (a new bar would lay the page out again).
  if (tabBar_) {
    for (std::size_t i = 0; i < entries.size(); ++i) tabBar_->setTitle(i, *entries[i].title);
    if (tabBar_->selected() != selectedTab_) tabBar_->select(selectedTab_);
    return;
  }
  destroyChildren(*tabSlot_);
  tabBar_ = Gtk::make_managed<CustomTabBar>(entries, selectedTab_, [this](int i) {
    // Handled after this click: the change lays the page out again.
    Guard alive = guard();
    // The idle call comes from the main loop later, when the page may already be destroyed, hence
    // the guard checked inside it.
    Glib::signal_idle().connect_once([this, alive, i] {
      if (alive.alive()) safeCall("Selling tabs", [this, i] { selectTab(i); });
    });
  });
  tabBar_->set_name("homeTabs");
  tabSlot_->pack_start(*tabBar_, true, true);
  tabBar_->show_all();
}

// Returns early only when both the index and the visible stack child already match. Otherwise it
// ends the search of the tab being left: the empty search carries true when leaving categories and
// false when leaving products, the same flag onSearch sends for that tab.
void PosHomeScreenView::selectTab(int index) {
  if (index == selectedTab_ && stack_.get_visible_child_name() == (index == 0 ? "products" : "categories"))
    return;
  if (index == 0) {
    selectedTab_ = 0;
    clearSearch();
    catalogue_.add(SearchProductsEvent{"", true});
  } else {
    catalogue_.add(SearchProductsEvent{"", false});
    clearSearch();
    selectedTab_ = 1;
  }
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  stack_.set_visible_child(index == 0 ? "products" : "categories");
  if (index == 1) categoryView_->refresh();
  redraw();
}

// Setting the text can call onSearch at once; the flag makes it ignore that change, since
// selectTab sends its own empty search.
void PosHomeScreenView::clearSearch() {
  clearingSearch_ = true;
  searchText_->set_text("");
  clearingSearch_ = false;
}

void PosHomeScreenView::onSearch(const std::string& text) {
  if (clearingSearch_) return;
  consoleLine("selected screen: " + std::to_string(selectedTab_));
  catalogue_.add(SearchProductsEvent{text, selectedTab_ == 1});
}

void PosHomeScreenView::redrawBar() {
  // Shown whenever the cart has lines, also at a subtotal of 0: it is the way to the cart.
  if (!cartLines_ || cartLines_->empty()) {
    destroyChildren(*barSlot_);
    // bar_ tells whether a bar is built, and the labels were destroyed with it. All three are
    // reset so the next cart with lines builds a new bar instead of writing to dead labels.
    bar_ = nullptr;
    barCount_ = barTotal_ = nullptr;
    barSlot_->hide();
    stack_.set_margin_bottom(0);
    return;
  }
  // The lists end above the bar: it never covers a card's buttons, wherever they are scrolled.
  stack_.set_margin_bottom(kTotalBarRoom);
  // Counts cart lines, not pieces: two lines of three pieces each show 2.
  const std::string countText = std::to_string(cartLines_->size());
  const std::string totalText = "SUBTOTAL : " + formatPrice(decimalText(cartSubtotal_));
  if (bar_) {
    // Only the texts change: the bar keeps its place and only it redraws.
    if (barCount_->get_text() != countText) barCount_->set_text(countText);
    if (barTotal_->get_text() != totalText) barTotal_->set_text(totalText);
    return;
  }
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("bottomTotalView");
  addClass(*button, "home-total-bar");
  button->set_size_request(-1, 52);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* pill = Gtk::make_managed<Gtk::Label>(countText);
  barCount_ = pill;
  pill->set_name("cartLineCount");
  addClass(*pill, "count-pill");
  pill->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*pill, false, false);
  auto* separator = Gtk::make_managed<Gtk::Box>();
  separator->set_size_request(1, 24);
  separator->set_valign(Gtk::ALIGN_CENTER);
  addClass(*separator, "bar-separator");
  row->pack_start(*separator, false, false);
  auto* total = Gtk::make_managed<Gtk::Label>(totalText);
  barTotal_ = total;
  total->set_name("cartSubtotal");
  total->set_xalign(0);
  row->pack_start(*total, true, true);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(*arrow, false, false);
  button->add(*row);
  button->signal_clicked().connect([this] { safeCall("Cart bar", [this] { spawn(openCart()); }); });
  auto* bin = Gtk::make_managed<MaxWidthBin>(550);
  bin->add(*button);
  barSlot_->pack_start(*bin, true, true);
  bar_ = bin;
  barSlot_->show();
  bin->show_all();
}

Task<> PosHomeScreenView::openCart() {
  co_await navigator_.push(std::string(routes::kPosCartScreen));
  // The cart page changes quantities without a notice: the bar and the cards read the cart again.
  catalogue_.add(FetchCartDataEvent{});
}

void PosHomeScreenView::onCode(std::string code, CodeMode mode) { spawn(lookUpCode(std::move(code), mode)); }

// Settles a code in a fixed order: unknown, refused by the cart rules, sold by weight, found by
// id, and last the product dialog. The first case that fits ends the road.
Task<> PosHomeScreenView::lookUpCode(std::string code, CodeMode mode) {
  // The whole stored catalogue, not only the list shown.
  std::optional<HomeScreenBloc::FoundProduct> found = co_await catalogue_.findProductByCode(code, mode);
  if (!found) {
    ShowToast::showErrorToast(*this, "No Product Found !!!");
    co_return;
  }
  HomeData product = std::move(found->product);
  // A configurable product skips the refusal check. If it is not weighted, it then ends in the
  // toast below when found by id, or in the product dialog otherwise.
  if (!isConfigurable(product)) {
    if (std::optional<std::string> refusal = cartLineRefusal(product)) {
      ShowToast::showErrorToast(*this, *refusal);
      co_return;
    }
  }
  // Asked before byId, so a weighted product gets its weight prompt however its code was matched.
  if (product.isWeighted()) {
    openWeightDialog(std::move(product));
    co_return;
  }
  if (found->byId) {
    if (isConfigurable(product)) {
      ShowToast::showErrorToast(*this, "Configurable products can not added!!!");
      co_return;
    }
    co_await addScanned(std::move(product));
    co_return;
  }
  Guard alive = guard();
  // A copy of its own for the dialog. Moving product in the call below, which also captures it,
  // could leave the callback with an emptied product, as the order in which arguments are
  // evaluated is not fixed.
  HomeData shown = product;
  spawn(showScannedProduct(navigator_, std::move(shown), [this, alive, product] {
    if (alive.alive()) spawn(addScanned(product));
  }));
}

Task<> PosHomeScreenView::addScanned(HomeData product) {
  // The quantity comes from the controller, asked with id 0 when the product has none. It must be
  // set before the event takes the product over.
  product.quantity = co_await catalogue_.scannedQuantity(product.productId.value_or(0));
  catalogue_.add(AddProductToCartEvent{std::move(product), std::nullopt});
}

void PosHomeScreenView::openWeightDialog(HomeData product) {
  // The callback holds the controller and not the page, so it needs no guard but does need the
  // controller to be alive when a weight is entered.
  HomeScreenBloc* catalogue = &catalogue_;
  std::string weight = product.weight.isNull() ? std::string() : product.weight.textForm();
  std::string title = product.title.value_or("");
  std::optional<std::string> unit = product.weightUnit;
  spawn(showWeightPromptDialog(navigator_, title, weight, unit, [catalogue, product](double entered) mutable {
    // The weight travels beside the quantity, not in it: entering 1.25 adds quantity 1 with weight
    // 1.25.
    product.quantity = 1;
    catalogue->add(AddProductToCartEvent{product, entered});
  }));
}

RoutePage posHomeRoutePage(const RouteSettings&) {
  return pageWithController<PosHomeScreenView, HomeScreenBloc>(
      [] { return std::make_shared<HomeScreenBloc>(std::make_shared<HomeScreenRepoMain>()); });
}

}  // namespace till
