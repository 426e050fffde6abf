#include "screens/pos_cart_screen/views/cart_item_view.h"

#include <algorithm>

#include "helper/extensions.h"
#include "helper/theme_style.h"

namespace till {
namespace {

constexpr int kSide = 16;
constexpr int kGap = 10;
// Rows kept filled beyond the visible ones, above and below.
constexpr long kRowsAround = 1;
// Rows kept hidden for the next lines beyond those shown.
constexpr std::size_t kSpareRows = 8;

}  // namespace

CartLinesView::CartLinesView(const Gtk::Widget& context, CartItemActions actions)
    : context_(context), actions_(std::move(actions)), rows_(kSpareRows) {
  set_name("cartItemView");
  hooks_.make = [this]() -> CartLineRow& { return makeRow(); };
  hooks_.fill = [this](CartLineRow& row, std::size_t index) {
    row.fill((*lines_)[index], index);
    row.set_size_request(rowWidth_, rowHeight_);
    move(row, kSide, static_cast<int>(std::min<long long>(static_cast<long long>(index) * pitch_, G_MAXINT)));
    if (!row.get_visible()) row.show();
  };
  hooks_.move = [this](CartLineRow& row, std::size_t index) {
    row.moveTo(index);
    row.set_size_request(rowWidth_, rowHeight_);
    move(row, kSide, static_cast<int>(std::min<long long>(static_cast<long long>(index) * pitch_, G_MAXINT)));
    if (!row.get_visible()) row.show();
  };
  hooks_.putAway = [](CartLineRow& row) {
    row.hide();
    row.putAway();
  };
  hooks_.keyOf = [](const CartLineRow& row) { return row.shown(); };
  hooks_.keyAt = [this](std::size_t index) { return CartLineRow::shownText((*lines_)[index]); };

  // Two lines of name at least, a special price and a weight line: every part that adds height.
  probeLine_.name = "Wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww";
  probeLine_.price = JsonValue(std::string("99999.99"));
  probeLine_.special = JsonValue(std::string("9999.99"));
  probeLine_.quantity = 999;
  probeLine_.boughtWeight = 99.99;
  probeLine_.weightUnit = "kg";
  probe_ = Gtk::make_managed<CartLineRow>(context_, CartItemActions{});
  put(*probe_, kSide, 0);
  probe_->fill(probeLine_, 0);
  probe_->set_name("cartLineProbe");
  // Measured, never mapped.
  probe_->set_child_visible(false);

  signal_size_allocate().connect([this](Gtk::Allocation& a) {
    if (a.get_width() == width_) return;
    width_ = a.get_width();
    relayoutSoon_.schedule();
  });
  // The scroller gives the view its own adjustment when the view is put in it.
  auto follow = [this] {
    placeWhenScrolled(get_vadjustment(), guard(), "Cart lines", [this] { place(false); });
  };
  follow();
  property_vadjustment().signal_changed().connect(follow);
}

void CartLinesView::on_map() {
  // The layout maps every child shown: the measuring row stays out of it.
  probe_->hide();
  Gtk::Layout::on_map();
  probe_->show();
}

int CartLinesView::heightOfRows(std::size_t rows, int width) const {
  rows = std::min(rows, rowCount());
  if (rows == 0) return 0;
  int minimum = 0, natural = 0;
  if (width > 2 * kSide) {
    probe_->get_preferred_height_for_width(width - 2 * kSide, minimum, natural);
  } else {
    probe_->get_preferred_height(minimum, natural);
  }
  const int row = std::max(minimum, natural);
  return static_cast<int>(rows) * (row + kGap) - kGap;
}

void CartLinesView::setLines(const std::vector<CartModel>& lines) {
  const bool fewBefore = rowCount() < 3;
  lines_ = &lines;
  const bool dark = isDark(context_);
  if (dark != dark_) {
    // The pictures and steppers took the former theme.
    rows_.clear();
    dark_ = dark;
  }
  // Fewer than three lines ask for less room than three.
  if (fewBefore || rowCount() < 3) queue_resize();
  if (!sized_) return;
  stale_ = true;
  resize();
  if (stale_) place(true);
}

void CartLinesView::relayout() {
  const int rowWidth = std::max(1, width_ - 2 * kSide);
  if (sized_ && rowWidth == rowWidth_) return;
  sized_ = true;
  rowWidth_ = rowWidth;
  measure();
  resize();
  place(true);
}

void CartLinesView::measure() {
  int minimum = 0, natural = 0;
  probe_->get_preferred_height_for_width(rowWidth_, minimum, natural);
  rowHeight_ = std::max(1, std::max(minimum, natural));
  pitch_ = rowHeight_ + kGap;
}

void CartLinesView::resize() {
  const std::size_t count = rowCount();
  const long long height = count == 0 ? 0 : static_cast<long long>(count) * pitch_ - kGap;
  set_size(static_cast<guint>(std::max(1, width_)),
           static_cast<guint>(std::min<long long>(height, G_MAXINT)));
}

void CartLinesView::place(bool refill) {
  if (!sized_ || pitch_ <= 0 || !lines_) return;
  refill = refill || stale_;
  stale_ = false;
  const auto adjustment = get_vadjustment();
  double page = adjustment->get_page_size();
  if (page <= 0) page = std::max(get_allocated_height(), 600);
  RowSpan span = rowsInView(adjustment->get_value(), page, 0, pitch_, 1, kRowsAround, rowCount());
  rows_.show(span.from, span.to, refill, hooks_);
}

CartLineRow& CartLinesView::makeRow() {
  auto* row = Gtk::make_managed<CartLineRow>(context_, actions_);
  // In the view before it is filled: its parts follow the window's theme.
  put(*row, kSide, 0);
  return *row;
}

}  // namespace till
