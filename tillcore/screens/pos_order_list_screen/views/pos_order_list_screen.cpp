/*
 * Shows the sale history and the waiting offline orders under two tabs, with a search field and a
 * scrolled list that makes rows only around the visible part. Bloc states arrive in onState, which
 * swaps the shared lists and redraws; user actions go back to the bloc as events. allLoaded_ holds
 * every server order loaded so far, shown_ the selection of it on show, and offline_ the waiting
 * orders. Rows are recycled: placeRows works out the span in view and fillRow writes an order into
 * a row. Reaching the bottom of the first tab asks for the next page.
 */
#include "screens/pos_order_list_screen/views/pos_order_list_screen.h"

#include <cmath>
#include <map>
#include <utility>

#include "AppConstants/route_names.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/app_text_field.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "screens/pos_order_list_screen/widgets/order_list_tile.h"
#include "screens/pos_order_list_screen/widgets/order_row.h"

namespace till {
namespace {

// The room below the last row.
constexpr int kListBottom = 8;

// The selected tab's rule is repeated under .dark because the plain dark button rule is as
// specific as the light selected one and comes later, so it would win and hide the selection.
constexpr const char* kTabsCss =
    R"css(.order-tabs { background-color: @light_container; border-radius: 12px; padding: 4px; }
.order-tabs button { background: none; border: none; box-shadow: none; border-radius: 10px; color: @light_text; padding: 6px 10px; }
.order-tabs button.selected { background-color: @primary; color: @primary_ink; }
.order-search { background-color: @light_container; border-radius: 10px; }
.dark .order-tabs { background-color: @dark_container; border-radius: 12px; padding: 4px; }
.dark .order-tabs button { background: none; border: none; box-shadow: none; border-radius: 10px; color: @dark_text; padding: 6px 10px; }
.dark .order-tabs button.selected { background-color: @primary; color: @primary_ink; }
.dark .order-search { background-color: @dark_container; border-radius: 10px; }
.order-tabs button label { font-weight: 600; }
.order-search-clear { background: none; border: none; box-shadow: none; padding: 2px; }
)css";

// An order's identity for keeping it listed once: its "id", else its "order_id".
std::optional<std::pair<int, std::int64_t>> listedKey(const OrderList::Keys& keys) {
  // The first number tells which field the key came from, so an "id" of 7 and an "order_id" of 7
  // stay different orders.
  if (keys.id) return std::make_pair(0, *keys.id);
  if (keys.orderId) return std::make_pair(1, *keys.orderId);
  return std::nullopt;
}

// A label given a text is measured again, and its window with it, even when the text is the same.
void setText(Gtk::Label& label, const std::string& text) {
  if (label.get_text() != text) label.set_text(text);
}

using KeyIndex = std::map<std::pair<int, std::int64_t>, std::size_t>;
// If two orders share a key, emplace keeps the first position. Orders without a key are not
// indexed, so a merge cannot match them and appends them.
KeyIndex indexOf(const OrderList& list) {
  KeyIndex index;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (auto key = listedKey(list.keys(i))) index.emplace(*key, i);
  }
  return index;
}

}  // namespace

// Builds the widgets once, from top to bottom. Parts whose visibility depends on the data are kept
// out of show_all, and redrawChrome decides on them. The first redraw needs all the widgets in
// place, and listening starts before the first fetch is added so that its states are not missed.
PosOrderListScreen::PosOrderListScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<PosOrderListBloc>()) {
  set_name("posOrderListScreen");
  addClass(*this, "till-page");
  addOrderListCss();
  addScreenCss("order-list-page", kTabsCss);

  pack_start(*commonAppBar("Sale History", *this, {}, false, false), false, false);

  auto* tabBar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  tabBar->set_name("orderTabs");
  tabBar->set_homogeneous(true);
  addClass(*tabBar, "order-tabs");
  tabBar->set_margin_start(16);
  tabBar->set_margin_end(16);
  tabBar->set_margin_top(4);
  for (int i = 0; i < 2; ++i) {
    auto* tab = Gtk::make_managed<Gtk::ToggleButton>();
    tab->set_name("orderTab " + std::to_string(i));
    tab->set_focus_on_click(false);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_name(i == 0 ? "saleHistoryTitle" : "offlineHistoryTitle");
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    tab->add(*title);
    // The signal also fires when selectTab sets the buttons itself, which updatingTabs_ filters
    // out. A click on the tab already active switches its button off, and selectTab switches it on
    // again.
    tab->signal_toggled().connect([this, i] {
      if (updatingTabs_) return;
      safeCall("Order tab", [this, i] { selectTab(i); });
    });
    tabs_.push_back(tab);
    tabTitles_.push_back(title);
    tabBar->pack_start(*tab, true, true);
  }
  pack_start(*tabBar, false, false);

  searchRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  searchRow_->set_name("orderSearchRow");
  searchRow_->set_margin_start(16);
  searchRow_->set_margin_end(16);
  searchRow_->set_margin_top(8);
  searchRow_->set_margin_bottom(4);
  searchRow_->set_no_show_all(true);
  auto* searchBox = Gtk::make_managed<Gtk::EventBox>();
  addClass(*searchBox, "order-search");
  AppTextFieldOptions options;
  options.hintText = "Search order by id, customer";
  options.isDense = true;
  options.borderRequired = false;
  auto* searchIcon = Gtk::make_managed<Gtk::Image>();
  searchIcon->set_from_icon_name("edit-find-symbolic", Gtk::ICON_SIZE_BUTTON);
  addClass(*searchIcon, "order-plain-icon");
  options.prefix = searchIcon;
  clear_ = Gtk::make_managed<Gtk::Button>();
  clear_->set_name("orderSearchClear");
  setAccessibleName(*clear_, "Clear search");
  clear_->set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  addClass(*clear_, "order-search-clear");
  clear_->set_no_show_all(true);
  clear_->signal_clicked().connect(
      [this] { safeCall("Clear the order search", [this] { search_->setText(""); }); });
  options.suffix = clear_;
  options.onChange = [this](const std::string& text) { onSearchChanged(text); };
  search_ = Gtk::make_managed<AppTextField>(false, options);
  search_->set_name("orderSearch");
  searchBox->add(*search_);
  searchRow_->pack_start(*searchBox, true, true);
  auto* badge = Gtk::make_managed<Gtk::EventBox>();
  badge->set_name("orderCountBadge");
  addClass(*badge, "order-count-badge");
  auto* badgeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* badgeIcon = Gtk::make_managed<Gtk::Image>();
  badgeIcon->set_from_icon_name("x-office-document-symbolic", Gtk::ICON_SIZE_BUTTON);
  addClass(*badgeIcon, "order-icon");
  badgeRow->pack_start(*badgeIcon, false, false);
  countText_ = Gtk::make_managed<Gtk::Label>();
  countText_->set_name("orderCountText");
  badgeRow->pack_start(*countText_, false, false);
  badge->add(*badgeRow);
  badge->set_valign(Gtk::ALIGN_CENTER);
  // show_all passes over the badge from here on, so its content is shown separately below and only
  // the badge itself is toggled later.
  badge->set_no_show_all(true);
  badgeRow->show_all();
  countBadge_ = badge;
  searchRow_->pack_end(*badge, false, false);
  searchBox->show_all();
  clear_->hide();
  pack_start(*searchRow_, false, false);

  headerSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  headerSlot_->set_margin_top(6);
  pack_start(*headerSlot_, false, false);

  list_ = Gtk::make_managed<Gtk::Layout>();
  list_->set_name("orderRows");
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_name("orderListScroll");
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The layout scrolls itself: no viewport between.
  scroller_->add(*list_);
  // As show_all now skips the scroller and what is in it, the list is shown by hand.
  scroller_->set_no_show_all(true);
  list_->show();
  pack_start(*scroller_, true, true);
  empty_ = EmptyWidgets(*this);
  empty_->set_name("orderListEmpty");
  empty_->set_no_show_all(true);
  pack_start(*empty_, true, true);

  // The row window calls these hooks to make a row, to fill one for an index and to put one away.
  // A row put away is hidden, not destroyed, so it can be filled again.
  rowHooks_.make = [this]() -> OrderRow& { return makeRow(); };
  rowHooks_.fill = [this](OrderRow& row, std::size_t index) { fillRow(row, index); };
  rowHooks_.putAway = [](OrderRow& row) { row.hide(); };
  placeWhenScrolled(scroller_->get_vadjustment(), guard(), "Order list rows", [this] { placeRows(false); });
  // A new width (the window's, a scroll bar's) gives the rows another height.
  list_->signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    // Placing the rows can size the list and so bring another allocation. Comparing with the width
    // already used ends that circle, and an empty list has no row to measure.
    if (allocation.get_width() == rowWidth_ || currentSize() == 0) return;
    // At most one layout run waits at a time; a newer one takes its place.
    relayout_.disconnect();
    relayout_ = Glib::signal_idle().connect([this] {
      safeCall("Order list layout", [this] { rebuildRows(); });
      return false;
    });
  });
  scroller_->signal_edge_reached().connect([this](Gtk::PositionType edge) {
    if (edge != Gtk::POS_BOTTOM || tab_ != 0) return;
    safeCall("Order list end", [this] { requestNextPage(); });
  });

  tabBar->show_all();
  show_all_children();
  redraw();

  // The bloc is shared, so states asked for by others arrive here too; the page numbers in them
  // tell the requests apart.
  states_ = bloc_.listen([this](const PosOrderListStates& state) { onState(state); });
  // An offline sale or a resend changes the waiting orders.
  queueChanges_ = bloc_.watchOfflineOrders();
  bloc_.add(FetchOrderListEvent{pageCounter_});
}

// A waiting layout run holds a bare pointer to this page and must not fire after it is gone.
PosOrderListScreen::~PosOrderListScreen() { relayout_.disconnect(); }

void PosOrderListScreen::on_size_allocate(Gtk::Allocation& allocation) {
  // The children are allocated first, so a row layout the list has just queued is replaced below
  // by the fuller one, which also redraws the header and the badge.
  Gtk::Box::on_size_allocate(allocation);
  bool wide = allocation.get_width() >= kOrderListWideWidth;
  if (wide == wide_) return;
  wide_ = wide;
  // Rows are rebuilt after this allocation, not inside it.
  relayout_.disconnect();
  relayout_ = Glib::signal_idle().connect([this] {
    safeCall("Order list layout", [this] {
      redrawChrome();
      rebuildRows();
    });
    return false;
  });
}

void PosOrderListScreen::onState(const PosOrderListStates& state) {
  // Loading only switches the loader on. Each later state except the initial one switches it off,
  // whichever request it answers.
  if (std::holds_alternative<PosOrderListLoadingState>(state)) {
    loader_.set(true);
    return;
  }
  if (std::holds_alternative<PosOrderListInitialState>(state)) return;
  loader_.set(false);
  if (auto* success = std::get_if<PosOrderListSuccessState>(&state)) {
    applyPage(*success);
  } else if (auto* failure = std::get_if<PosOrderListFailureState>(&state)) {
    // A failure without a page number is the offline list's: nothing is waiting or it could not be
    // read, so the list on show is emptied.
    if (!failure->page) {
      offline_ = std::make_shared<const std::vector<OfflineOrderModel>>();
      redraw();
      return;
    }
    // Only the failure of the page being waited for frees the slot; another request's failure
    // leaves it taken.
    if (pageInFlight_ == failure->page) pageInFlight_.reset();  // asked again at the next end
    // A successful first page asks for the waiting orders itself, so the failing path has to do it
    // here.
    if (*failure->page == 0 && pageCounter_ == 0) bloc_.add(FetchOfflineOrdersEvent{});
  } else if (auto* offline = std::get_if<PosOfflineOrderList>(&state)) {
    offline_ = offline->orders;
    redraw();
  } else if (auto* result = std::get_if<PosOrderListSearchResultState>(&state)) {
    // The flag keeps the search row visible when nothing matches, and tells a tab change to bring
    // the full list back.
    searching_ = true;
    if (result->tabIndex != 0) {
      offline_ = result->offlineOrders;
    } else {
      shown_ = result->orders;
    }
    scroller_->get_vadjustment()->set_value(0);
    redraw();
  }
}

// Takes in a page of server orders. While only the first page is loaded, a first page replaces
// everything. Once later pages are loaded, any page is merged instead, so a refreshed first page
// does not throw away the orders below it.
void PosOrderListScreen::applyPage(const PosOrderListSuccessState& success) {
  if (success.page == 0 && pageCounter_ == 0) {
    // The state's own list, shared: no order is copied.
    allLoaded_ = success.orders;
    shown_ = std::make_shared<const OrderSelection>(allLoaded_);
    bloc_.add(FetchOfflineOrdersEvent{});
  } else {
    // The lists are shared and never changed: the orders of the page go into a new list, where
    // an order listed already keeps its place.
    auto merged = std::make_shared<OrderList>(*allLoaded_);
    OrderList& all = *merged;
    KeyIndex inAll = indexOf(all);
    std::vector<std::uint32_t> added;
    const OrderList& page = *success.orders;
    // With ids 5, 4, 3 loaded and a page of 3, 2, order 3 is replaced at position 2 and order 2 is
    // appended at position 3, which makes added {3}.
    for (std::size_t i = 0; i < page.size(); ++i) {
      std::optional<std::pair<int, std::int64_t>> key = listedKey(page.keys(i));
      auto listed = key ? inAll.find(*key) : inAll.end();
      if (listed != inAll.end()) {
        all.replace(listed->second, page, i);
        continue;
      }
      all.push_back(page, i);
      added.push_back(static_cast<std::uint32_t>(all.size() - 1));
      // A new order is indexed at once, so a second copy of it in the same page replaces the first
      // instead of being listed twice.
      if (key) inAll.emplace(*key, all.size() - 1);
    }
    // The old list is kept for the next call, which compares it by pointer with the list shown_
    // points into.
    SharedOrders previous = std::exchange(allLoaded_, std::move(merged));
    shown_ = shownAfterPage(previous, added);
  }
  // Only the page this screen asked for moves the counter. A first page requested elsewhere is
  // merged without disturbing the next-page request.
  if (pageInFlight_ == success.page) {
    pageCounter_ = success.page;
    pageInFlight_.reset();
  }
  redrawChrome();
  if (tab_ == 0) rebuildRows();
  // Written while the list is looked at, the search texts are ready for the first keystroke.
  bloc_.prepareSearch(allLoaded_);
}

SharedSelection PosOrderListScreen::shownAfterPage(const SharedOrders& previous,
                                                   const std::vector<std::uint32_t>& added) const {
  // What showed every order, or some of them, shows the same places of the new list and the
  // orders the page added after them.
  if (shown_->list() == previous) {
    const std::vector<std::uint32_t>* kept = shown_->positions();
    // No positions means the whole list was on show, so the whole new list is shown.
    if (!kept) return std::make_shared<const OrderSelection>(allLoaded_);
    // Old positions stay valid because a merge replaces in place or appends. With {0, 4} kept out
    // of 50 orders and two added, the result is {0, 4, 50, 51}. The added orders are not matched
    // against the search text.
    std::vector<std::uint32_t> positions = *kept;
    positions.insert(positions.end(), added.begin(), added.end());
    return std::make_shared<const OrderSelection>(allLoaded_, std::move(positions));
  }
  // A result of another list: its orders, each as the new list has it now, and the added ones.
  KeyIndex inAll = indexOf(*allLoaded_);
  auto shown = std::make_shared<OrderList>();
  shown->reserve(shown_->size() + added.size());
  const OrderList& from = *shown_->list();
  for (std::size_t i = 0; i < shown_->size(); ++i) {
    const std::size_t at = shown_->positionAt(i);
    std::optional<std::pair<int, std::int64_t>> key = listedKey(from.keys(at));
    auto listed = key ? inAll.find(*key) : inAll.end();
    if (listed != inAll.end()) {
      shown->push_back(*allLoaded_, listed->second);
    } else {
      // An order without a key, or one the new list does not hold, is shown as the old result had
      // it.
      shown->push_back(from, at);
    }
  }
  for (std::uint32_t at : added) shown->push_back(*allLoaded_, at);
  return std::make_shared<const OrderSelection>(std::move(shown));
}

void PosOrderListScreen::requestNextPage() {
  // The edge signal can come several times while a page is on its way; one request at a time is
  // let through. The counter itself moves only on success, so a failed page is asked for again
  // under the same number.
  if (pageInFlight_) return;
  pageInFlight_ = pageCounter_ + 1;
  bloc_.add(FetchOrderListEvent{*pageInFlight_});
}

void PosOrderListScreen::selectTab(int index) {
  if (index < 0 || index > 1) return;
  // Both buttons are set here, and the flag stops their toggled signals from coming back into this
  // method.
  updatingTabs_ = true;
  for (int i = 0; i < 2; ++i) {
    tabs_[i]->set_active(i == index);
    auto style = tabs_[i]->get_style_context();
    if (i == index) {
      style->add_class("selected");
    } else {
      style->remove_class("selected");
    }
  }
  updatingTabs_ = false;
  // Choosing the current tab only restores its look. This also lets redrawChrome call in to mark
  // the first tab without starting a tab change.
  if (index != tab_) onTabChanged(index);
}

void PosOrderListScreen::onTabChanged(int index) {
  // Set before anything else, since the redraw below picks its list and its size by tab_.
  tab_ = index;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  // The field is emptied for the user's next search, and the flag keeps that from being sent as a
  // search of its own.
  settingText_ = true;
  search_->setText("");
  settingText_ = false;
  clear_->hide();
  // The selection is a row index, which would mark an unrelated order in the other tab's list.
  selected_ = -1;
  // A search result gives way to every loaded order again.
  if (searching_) shown_ = std::make_shared<const OrderSelection>(allLoaded_);
  searching_ = false;
  scroller_->get_vadjustment()->set_value(0);
  redraw();
  bloc_.reset();
  if (index == 1) bloc_.add(FetchOfflineOrdersEvent{});
}

void PosOrderListScreen::setSearchText(const std::string& text) { search_->setText(text); }

void PosOrderListScreen::onSearchChanged(const std::string& text) {
  if (settingText_) return;
  clear_->set_visible(!text.empty());
  // The search starts from every loaded order, not from the last result, so deleting letters
  // brings orders back.
  bloc_.add(SearchOrderListEvent{tab_, text, allLoaded_});
}

void PosOrderListScreen::redraw() {
  redrawChrome();
  rebuildRows();
}

void PosOrderListScreen::redrawChrome() {
  setText(*tabTitles_[0], "Sale History (" + std::to_string(shown_->size()) + ")");
  setText(*tabTitles_[1], "Offline History (" + std::to_string(offline_->size()) + ")");
  // On the first draw neither button has the class yet, so the current tab is marked here.
  if (!tabs_[tab_]->get_style_context()->has_class("selected")) selectTab(tab_);
  std::size_t size = currentSize();
  // An empty list hides the search row, except during a search, when the user needs the field to
  // change a text that found nothing.
  searchRow_->set_visible(size > 0 || searching_);
  countBadge_->set_visible(wide_);
  setText(*countText_, std::to_string(size) + " Orders");
  bool header = wide_ && size > 0;
  // The header exists only in the wide layout with orders to head, and is made or removed only
  // when that changes.
  if (header && !header_) {
    header_ = orderListHeader();
    headerSlot_->pack_start(*header_, false, false);
  } else if (!header && header_) {
    headerSlot_->remove(*header_);
    delete header_;
    header_ = nullptr;
  }
  // Exactly one of the list and the empty notice is visible.
  scroller_->set_visible(size > 0);
  empty_->set_visible(size == 0);
}

void PosOrderListScreen::rebuildRows() {
  // Rows are made for one tab and one layout; they show other orders of their kind in place.
  if (rowsTab_ != tab_ || rowsWide_ != wide_) {
    // Rows go before the styles they were made with. The styles depend on the layout only, so a
    // mere tab change keeps them.
    rows_.clear();
    if (rowsWide_ != wide_) rowStyles_.reset();
    rowsTab_ = tab_;
    rowsWide_ = wide_;
    // Zero makes placeRows measure the new kind of row.
    pitch_ = 0;
  }
  placeRows(true);
}

// Brings the rows in line with the scroll position. Scrolling passes false, so rows that stay in
// view need no new texts; a change of data or layout passes true. The steps build on each other:
// the width decides the row height, the height decides the list's size, and both decide the span
// in view.
void PosOrderListScreen::placeRows(bool refill) {
  const std::size_t count = currentSize();
  // Read once for the pass, so the rows filled in it share one currency format.
  rowFormat_ = storedCurrencyFormat();
  // A widget not yet allocated reports a width of 1, so wider parents are tried in turn and a
  // fixed width comes last.
  int width = list_->get_allocated_width();
  if (width <= 1) width = scroller_->get_allocated_width();
  if (width <= 1) width = get_allocated_width();
  if (width <= 1) width = kOrderListWideWidth;
  if (width != rowWidth_) {
    rowWidth_ = width;
    pitch_ = 0;
  }
  // With no orders the rows are put away and the measuring below, which reads order 0, is not
  // reached.
  if (count == 0) {
    rows_.show(0, 0, true, rowHooks_);
    sizeList(0);
    return;
  }
  if (pitch_ <= 0) {
    // Every row of a layout has the height of one; a row shows one line of each text.
    OrderRow& probe = makeRow();
    if (tab_ == 0) {
      probe.fill(OrderListTile::texts((*shown_)[0], rowFormat_));
    } else {
      probe.fill(OfflineOrderTile::texts((*offline_)[0], rowFormat_));
    }
    // At least 1, so that rows cannot all fall on the same place and the span can be worked out
    // from the height.
    pitch_ = std::max(1, probe.measuredHeight(rowWidth_));
    probe.hide();
    // The measuring row is handed over as a spare instead of being thrown away. A new height moves
    // and resizes every row, hence the forced refill.
    rows_.addSpare(probe);
    refill = true;
  }
  // The product is taken in 64 bits: 10,000 orders at a row height of 80 give 800,000, plus 8
  // below the last row.
  sizeList(static_cast<long long>(count) * pitch_ + kListBottom);
  auto adjustment = scroller_->get_vadjustment();
  double page = adjustment->get_page_size();
  // Before the scroller has its size the view counts as at least 600 high, so the first draw
  // already has rows.
  if (page <= 1) page = std::max(scroller_->get_allocated_height(), 600);
  const RowSpan span = rowsInView(adjustment->get_value(), page, 0, pitch_, 1, kOrderRowsAround, count);
  rows_.show(span.from, span.to, refill, rowHooks_);
}

void PosOrderListScreen::sizeList(long long height) {
  // Set again unchanged, the layout still tells its adjustment, which places the rows again.
  const guint width = static_cast<guint>(rowWidth_);
  const guint wanted = static_cast<guint>(std::min<long long>(height, G_MAXINT));
  guint now = 0, nowHeight = 0;
  // Comparing first breaks the circle in which sizing the list places the rows and placing the
  // rows sizes the list.
  list_->get_size(now, nowHeight);
  if (now != width || nowHeight != wanted) list_->set_size(width, wanted);
}

OrderRow& PosOrderListScreen::makeRow() {
  if (!rowStyles_)
    rowStyles_ = std::make_unique<PartStyles>(*list_, wide_ ? kOrderTableRowClass : kOrderCardClass);
  auto* row = Gtk::make_managed<OrderRow>(wide_, *rowStyles_,
                                          [this](const OrderRow& tappedRow) { tapped(tappedRow); });
  list_->put(*row, 0, 0);
  // The recorded place must match the real one, because fillRow moves a row only when the two
  // differ.
  row->setPlacedAt(0);
  return *row;
}

// Writes the order at index into a row that may have shown another one, so everything that depends
// on the index is set again: texts, name, selection, size and place.
void PosOrderListScreen::fillRow(OrderRow& row, std::size_t index) {
  if (tab_ == 0) {
    row.fill(OrderListTile::texts((*shown_)[index], rowFormat_));
  } else {
    row.fill(OfflineOrderTile::texts((*offline_)[index], rowFormat_));
  }
  const std::string name = (tab_ == 0 ? "orderTile " : "offlineOrderTile ") + std::to_string(index);
  // The name is set only when it differs, since a new name makes GTK match the row's styles again.
  if (row.get_name() != name) row.set_name(name);
  row.setSelected(selected_ == static_cast<int>(index));
  row.setFixedSize(rowWidth_, pitch_);
  // A move to where the row is already costs its layout all the same.
  const int y = static_cast<int>(std::min<std::size_t>(index * static_cast<std::size_t>(pitch_), G_MAXINT));
  // The place is the index times the row height: index 3 at a height of 80 lies at 240.
  if (row.placedAt() != y) {
    list_->move(row, 0, y);
    row.setPlacedAt(y);
  }
  // A recycled row was hidden when it was put away.
  if (!row.get_visible()) row.show();
}

void PosOrderListScreen::tapped(const OrderRow& row) {
  // A row does not carry its index, so it is looked up among the rows on show: the fourth row of a
  // span starting at 20 is order 23.
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    if (rows_.shown()[k] != &row) continue;
    const std::size_t index = rows_.first() + k;
    const int at = static_cast<int>(index);
    // The index is checked against the current list before the order is read, as the lists are
    // replaced while rows stay in use.
    if (tab_ == 0 && index < shown_->size()) {
      select(at);
      // The order is passed by value, so the open details page does not depend on shown_, which a
      // new state may replace meanwhile.
      spawn(openServerOrder((*shown_)[index], at));
    } else if (tab_ == 1 && index < offline_->size()) {
      select(at);
      spawn(openOfflineOrder((*offline_)[index], at));
    }
    return;
  }
}

void PosOrderListScreen::select(int index) {
  // Either row may lie outside the span in view and have no widget. Its mark is then set by
  // fillRow from selected_ when it scrolls in.
  if (OrderRow* row = selected_ >= 0 ? rows_.at(static_cast<std::size_t>(selected_)) : nullptr)
    row->setSelected(false);
  selected_ = index;
  if (OrderRow* row = index >= 0 ? rows_.at(static_cast<std::size_t>(index)) : nullptr)
    row->setSelected(true);
}

// The coroutine waits until the details page is left, then fetches the last loaded page again; its
// answer comes back through applyPage.
Task<> PosOrderListScreen::openServerOrder(OrdersData order, int) {
  co_await navigator_.push(std::string(routes::kPosOrderDetailsScreen), std::move(order));
  // The details may have changed the order's status.
  bloc_.add(FetchOrderListEvent{pageCounter_});
}

// No fetch follows here: a stored change of the waiting orders already brings one through the
// subscription taken in the constructor.
Task<> PosOrderListScreen::openOfflineOrder(OfflineOrderModel order, int) {
  co_await navigator_.push(std::string(routes::kPosOfflineOrderDetailsScreen), std::move(order));
}

}  // namespace till
