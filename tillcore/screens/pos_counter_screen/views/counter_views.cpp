/*
 * Builds the widgets of the three counter tabs: closing, today's cash and the sale history. Small
 * builders turn names and optional figures into cards and rows, and the views stack these in a
 * column. Each update destroys the variable part and builds it anew from the data passed in, so
 * the views keep no copy of drawer, orders or history. Children are managed widgets owned by their
 * container, and since GTK 3 widgets start hidden, every rebuild ends by showing its column.
 */
#include "screens/pos_counter_screen/views/counter_views.h"

#include "AppConstants/app_sizes.h"
#include "AppConstants/app_texts.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/decimal_text.h"
#include "platform/ui/destroy_widget.h"

namespace till {
namespace {

// Cuts the fraction off: 14.7 becomes "14px". Whole numbers also keep a decimal separator out of
// the CSS.
std::string px(double size) { return std::to_string(static_cast<int>(size)) + "px"; }

std::string counterCss() {
  // Sizes are read when the sheet is built, so the text depends on the AppSizes in force at that
  // moment. Each ".dark" rule has one class more than its light counterpart and therefore wins
  // under a dark ancestor.
  const AppSizes& s = AppSizes::size();
  std::string css;
  css += ".counter-tabs { border-bottom: 1px solid rgba(128,128,128,0.25); }\n";
  css +=
      ".counter-tabs button { background: none; border: none; border-radius: 0; box-shadow: none; "
      "padding: 10px 4px; }\n";
  css += ".counter-tabs button label { font-size: " + px(s.text14()) + "; color: @black; }\n";
  css += ".dark .counter-tabs button label { color: @white; }\n";
  // The underline is an inset shadow, which takes no space: the tab's label does not move when it
  // is selected, as it would with a border.
  css += ".counter-tabs button:checked { box-shadow: inset 0 -2px @primary; }\n";
  // The brand colour as text, made readable on each theme's surface.
  css += ".counter-tabs button:checked label { color: @light_primary_text; font-weight: 600; }\n";
  css += ".dark .counter-tabs button:checked label { color: @dark_primary_text; }\n";
  css +=
      ".counter-card { background-color: @light_card; border-radius: 16px; box-shadow: 0 1px 4px "
      "rgba(0,0,0,0.12); padding: 14px 12px; margin: 5px; }\n";
  css += ".dark .counter-card { background-color: @dark_card; }\n";
  css += ".counter-card-value { font-weight: 700; font-size: " + px(s.text16()) + "; }\n";
  css += ".counter-heading { font-weight: 600; font-size: " + px(s.text14() + 2) + "; }\n";
  // The warning amber behind dark text: readable on both themes.
  css +=
      ".counter-unconfirmed { background-color: @warning; color: @black; border-radius: 8px; padding: 8px "
      "10px; "
      "font-size: " +
      px(s.text14()) + "; }\n";
  css += ".counter-order { border-radius: 8px; padding: 8px 10px; }\n";
  css += ".counter-order.shaded { background-color: @light_container; }\n";
  css += ".dark .counter-order.shaded { background-color: @dark_container; }\n";
  css += ".counter-order-title { font-weight: 500; }\n";
  css +=
      ".counter-history-card { background-color: @light_container; border-radius: 8px; padding: 10px 12px; "
      "}\n";
  css += ".dark .counter-history-card { background-color: @dark_container; }\n";
  css += ".counter-history-date { font-weight: 500; }\n";
  return css;
}

// A figure in the store's price format; a text that is no plain number is shown as it is.
std::string money(const std::string& text) {
  // The original text is returned on failure so that an odd figure stays visible instead of
  // turning into zero.
  std::optional<double> value = parseDecimal(text);
  return value ? formatPrice(*value) : text;
}

// An absent figure shows zero.
std::string shown(const std::optional<std::string>& value) {
  return value ? money(*value) : formatPrice(0.0);
}

// The label is managed, so it must be packed into a container, which then owns it. xalign 0 sets
// the text left and 1 right; a null class adds no style.
Gtk::Label* label(const std::string& text, const char* styleClass = nullptr, float xalign = 0) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(xalign);
  l->set_line_wrap(true);
  if (styleClass) addClass(*l, styleClass);
  return l;
}

// A label at the left and a value at the right.
Gtk::Box* labelValueRow(const std::string& name, const std::string& value, const char* styleClass) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name("row " + name);
  // The name takes all spare width, which pushes the value to the right edge and lets long names
  // wrap first.
  row->pack_start(*label(name, styleClass), true, true);
  auto* v = label(value, styleClass, 1);
  v->set_name("value " + name);
  row->pack_end(*v, false, false);
  return row;
}

// The children are destroyed, not just removed, so no pointer to one may be kept across a call.
// Widgets held as members, such as the remark field, therefore live outside the boxes that are
// cleared.
void clear(Gtk::Box& box) { destroyChildren(box); }

// The empty-state picture of today's cash: its aspect kept, half the window height less 100.
Gtk::Widget* emptyPicture(const Gtk::Widget& context) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_name("todayEmptyPicture");
  // A window height of 800 gives 800 / 2 - 100 = 300 pixels. At 200 or less the result is not
  // positive and no picture is loaded.
  int height = static_cast<int>(AppSizes::deviceHeight() / 2 - 100);
  std::string file =
      assetFile(isDark(context) ? "assets/images/emptyIconDark.png" : "assets/images/emptyIcon.png");
  if (height > 0 && Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR)) {
    try {
      // A width of -1 leaves the width free, so the height alone sets the scale and the aspect is
      // preserved.
      image->set(Gdk::Pixbuf::create_from_file(file, -1, height, true));
    } catch (const Glib::Error&) {
      // An unreadable picture leaves the place empty.
    }
  }
  // Requested even when no picture was loaded, so the layout keeps the same space; a negative
  // height is raised to 0, as -1 would mean "no request" to GTK.
  image->set_size_request(-1, std::max(height, 0));
  image->set_halign(Gtk::ALIGN_CENTER);
  return image;
}

}  // namespace

// Passes the function and not its text, leaving it to addScreenCss when the sheet is built.
void addCounterCss() { addScreenCss("counter", counterCss); }

Gtk::Widget* containerChild(const std::string& name, const std::optional<std::string>& value) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->set_name("card " + name);
  addClass(*card, "counter-card");
  // The value stands above its name, and an absent one shows as a zero price.
  auto* v = label(shown(value), "counter-card-value");
  v->set_name("cardValue");
  card->pack_start(*v, false, false);
  card->pack_start(*label(name, "body-medium"), false, false);
  return card;
}

Gtk::Widget* InitialContainerView(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& cards) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // Homogeneous, so the first two cards get equal widths whatever the length of their figures.
  pair->set_homogeneous(true);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    Gtk::Widget* card = containerChild(cards[i].first, cards[i].second);
    if (i < 2) {
      pair->pack_start(*card, true, true);
    } else {
      column->pack_start(*card, false, false);
    }
  }
  column->pack_start(*pair, false, false);
  // The row was packed after the single cards and has to be moved to the top. With three cards the
  // column holds card 3 and then the row; the move puts cards 1 and 2 above card 3.
  column->reorder_child(*pair, 0);
  return column;
}

Gtk::Widget* drawerFigureCards(const std::optional<CashDrawerModel>& drawer) {
  // Picks a figure by member pointer; without a drawer each one is none and its card shows zero.
  auto field = [&](std::optional<std::string> CashDrawerModel::*member) {
    return drawer ? (*drawer).*member : std::nullopt;
  };
  return InitialContainerView({{"Opening Amount", field(&CashDrawerModel::openingAmount)},
                               {"Expected Amount", field(&CashDrawerModel::expectedAmount)},
                               {"Difference", field(&CashDrawerModel::difference)}});
}

Gtk::Widget* drawerPriceItems(const std::string& name, const std::optional<std::string>& value) {
  // Formats the raw figure itself, unlike mapRow(), which prints a text that is ready for display.
  Gtk::Box* row = labelValueRow(name, shown(value), "body-large");
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  return row;
}

Gtk::Widget* mapRow(const std::string& name, const std::string& value) {
  // The value is shown unchanged, because callers also pass free text such as the drawer note.
  Gtk::Box* row = labelValueRow(name, value, "body-large");
  row->set_margin_top(2);
  return row;
}

// ---- Close Counter

CloseCounterView::CloseCounterView(std::function<void()> onClose) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("closeCounterView");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_margin_start(12);
  column->set_margin_end(12);
  column->set_margin_top(10);
  column->set_margin_bottom(10);
  unconfirmed_ = label(kUnconfirmedClose, "counter-unconfirmed");
  unconfirmed_->set_name("unconfirmedClose");
  unconfirmed_->set_line_wrap(true);
  // Keeps the notice out of show_all_children() at the end of the constructor; without it the
  // notice would appear before any close is pending. Only setUnconfirmed() shows it.
  unconfirmed_->set_no_show_all(true);
  column->pack_start(*unconfirmed_, false, false);
  // A box of its own, so that setFigures() can clear and refill it without touching the remark
  // being typed below.
  figures_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->pack_start(*figures_, false, false);

  AppTextFieldOptions options;
  options.labelText = "Customer Remark";
  options.hintText = "Enter your remark here.....";
  // Equal minimum and maximum keep the field at eight lines.
  options.minLine = 8;
  options.maxLine = 8;
  options.borderRequired = false;
  remark_ = Gtk::make_managed<AppTextField>(false, options);
  remark_->set_name("customerRemark");
  remark_->set_margin_top(8);
  column->pack_start(*remark_, false, false);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Never scrolls sideways: the content has to fit the width, and only the height may overflow.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  pack_start(*scroller, true, true);

  // Fixed under the scrolling part.
  button_ = appElevatedButton(std::move(onClose), "Close Counter");
  button_->set_name("closeCounterButton");
  button_->set_margin_start(12);
  button_->set_margin_end(12);
  button_->set_margin_top(6);
  button_->set_margin_bottom(12);
  pack_start(*button_, false, false);

  // The field takes the container colour of the theme in force once it is in the window.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    // Read on the signal and not in the constructor, because the view has no parent there from
    // which a theme could be told. The signal comes again when the view is moved to another
    // window, which refreshes the colour.
    Color fill = isDark(*this) ? AppColors::darkContainerColor : AppColors::lightContainerColor;
    styleWidget(*remark_->textView(), "background-color: " + cssColor(fill) + "; padding: 6px;");
  });
  // Fills the cards and rows with zeros, so the tab is complete before the first drawer arrives.
  setFigures(std::nullopt);
  show_all_children();
}

// Affects the button alone; the remark stays editable while closing is disabled.
void CloseCounterView::setCloseEnabled(bool enabled) { button_->set_sensitive(enabled); }

// Inside this body the parameter hides the helper function shown().
void CloseCounterView::setUnconfirmed(bool shown) {
  if (shown) {
    unconfirmed_->show();
  } else {
    unconfirmed_->hide();
  }
}

void CloseCounterView::setFigures(const std::optional<CashDrawerModel>& drawer) {
  // Destroys the old cards and rows first; otherwise every call would add a second set below them.
  clear(*figures_);
  figures_->pack_start(*drawerFigureCards(drawer), false, false);
  auto* heading = label("Payment Mode", "counter-heading");
  heading->set_margin_top(6);
  figures_->pack_start(*heading, false, false);
  auto field = [&](std::optional<std::string> CashDrawerModel::*member) {
    // As with the cards, no drawer at all and a drawer lacking this figure end alike, as a zero
    // price.
    return drawer ? (*drawer).*member : std::nullopt;
  };
  figures_->pack_start(*drawerPriceItems("Paid", field(&CashDrawerModel::totalPaidAmount)), false, false);
  figures_->pack_start(*drawerPriceItems("Change", field(&CashDrawerModel::totalChanges)), false, false);
  figures_->pack_start(*drawerPriceItems("Total", field(&CashDrawerModel::totalAmount)), false, false);
  figures_->pack_start(*drawerPriceItems("Grand Total", field(&CashDrawerModel::grandTotal)), false, false);
  // The box may be on screen already, and widgets added later stay hidden until they are shown.
  figures_->show_all();
}

// ---- Today Cash

Gtk::Widget* TodayOrderItem(const OrdersData& order, double kept, bool shaded) {
  auto* item = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  item->set_name("todayOrderItem");
  addClass(*item, "counter-order");
  if (shaded) addClass(*item, "shaded");
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // An order without an id is still listed, with the bare title "#Order_pos".
  std::string id = order.id ? std::to_string(*order.id) : "";
  auto* title = label("#Order_pos" + id, "counter-order-title");
  title->set_name("orderTitle");
  first->pack_start(*title, true, true);
  // Shows the amount the drawer kept, as computed by the controller, not the tendered amount of
  // the order.
  auto* tendered = label(formatPrice(kept), nullptr, 1);
  tendered->set_name("orderTendered");
  first->pack_end(*tendered, false, false);
  item->pack_start(*first, false, false);
  item->pack_start(*label(order.orderDate.value_or(""), "body-medium"), false, false);
  item->pack_start(*label(order.paymentMode.value_or(""), "body-medium"), false, false);
  return item;
}

TodayCashView::TodayCashView() {
  set_name("todayCashView");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // column_ is a member, not a managed widget: it lives as long as the view, and updates replace
  // only its children.
  column_.set_margin_start(12);
  column_.set_margin_end(12);
  column_.set_margin_top(10);
  column_.set_margin_bottom(10);
  add(column_);
}

void TodayCashView::update(const std::optional<CashDrawerModel>& drawer,
                           const std::vector<OrdersData>& orders, const std::vector<double>& kept) {
  clear(column_);
  column_.pack_start(*drawerFigureCards(drawer), false, false);
  auto* heading = label("Today's Sale", "counter-heading");
  heading->set_margin_top(10);
  heading->set_margin_bottom(6);
  column_.pack_start(*heading, false, false);
  if (orders.empty()) {
    // The view itself is passed so that the picture matches the theme at this update; a later
    // theme change shows at the next one.
    column_.pack_start(*emptyPicture(*this), false, false);
  } else {
    for (std::size_t i = 0; i < orders.size(); ++i) {
      // Odd indexes are shaded, so the first order is plain and the second shaded. An order with
      // no matching entry in kept shows 0 instead of reading past the end.
      column_.pack_start(*TodayOrderItem(orders[i], i < kept.size() ? kept[i] : 0.0, i % 2 == 1), false,
                         false);
    }
  }
  column_.show_all();
}

// ---- Sale History

PosSaleHistoryView::PosSaleHistoryView() {
  set_name("saleHistoryView");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_.set_margin_start(12);
  column_.set_margin_end(12);
  // No top margin is set here, because update() makes the upper gap itself.
  column_.set_margin_bottom(10);
  add(column_);
}

void PosSaleHistoryView::update(const std::vector<DrawerAmount>& history) {
  clear(column_);
  if (history.empty()) {
    Gtk::Box* empty = EmptyWidgets(*this);
    // Lets the empty notice fill the height of the tab instead of sitting at its top.
    empty->set_vexpand(true);
    column_.pack_start(*empty, true, true);
    column_.show_all();
    return;
  }
  // Fetched once for the whole list, so all cards of one update carry the same symbol.
  const std::string symbol = appCurrency();
  column_.set_spacing(8);
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(-1, 2);  // with the spacing: 10 px before the first card
  column_.pack_start(*gap, false, false);
  // Cards follow the order of the history, in which new closes are appended, so the latest one is
  // at the bottom.
  for (const DrawerAmount& entry : history) {
    // A record without a response still gets a card, with blank data: an empty date and symbols
    // without figures.
    const DrawerData data = entry.response.value_or(DrawerData{});
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    card->set_name("historyCard");
    addClass(*card, "counter-history-card");
    card->pack_start(*label(data.date.value_or(""), "counter-history-date"), false, false);
    // Set on records that an opening filed for a close the store never confirmed; their figures
    // are those sent, not an answer.
    if (entry.unconfirmed) card->pack_start(*label(kCloseNotConfirmed, "counter-history-date"), false, false);
    // The store's figures in its price format; a missing one leaves the symbol alone.
    auto figure = [&](const std::optional<std::string>& text) {
      // A readable number goes through the price format, which needs no symbol added here; other
      // text such as "abc" is shown behind the symbol.
      return text && parseDecimal(*text) ? money(*text) : symbol + text.value_or("");
    };
    std::optional<std::string> cash;
    // The cash figure is a JSON value, unlike the other two, and is turned to text first; a null
    // stays none and is treated as missing.
    if (!data.cashSale.isNull()) cash = data.cashSale.textForm();
    card->pack_start(*mapRow("Cash Sale", figure(cash)), false, false);
    card->pack_start(*mapRow("Other Payment", figure(data.cardSale)), false, false);
    card->pack_start(*mapRow("Total Sale", figure(data.closingBalance)), false, false);
    if (!data.drawerNote.isNull()) {
      std::string note = data.drawerNote.textForm();
      // A null note and an empty one both leave the row out, so no label stands without a text.
      if (!note.empty()) card->pack_start(*mapRow("Drawer Note", note), false, false);
    }
    column_.pack_start(*card, false, false);
  }
  column_.show_all();
}

}  // namespace till
