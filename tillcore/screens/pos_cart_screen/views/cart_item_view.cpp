#include "screens/pos_cart_screen/views/cart_item_view.h"

#include <algorithm>

#include "AppConstants/app_sizes.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {
namespace {

std::string priceText(const JsonValue& price) { return formatPriceValue(price); }

std::string totalText(const CartModel& line) {
  return formatPrice(line.totalItemPrice()) + " " + extractPlainText(line.taxLabel.value_or(""));
}

// Everything a row shows of its line, each part ended by a character no text holds.
std::string shownText(const CartModel& line) {
  std::string shown;
  for (const std::string& part :
       {line.extractHtml(), line.name.value_or(""), std::string(line.hasSpecialPrice() ? "s" : "r"),
        priceText(line.price), line.hasSpecialPrice() ? priceText(line.special) : std::string(),
        weightLineText(line), std::to_string(line.quantity.value_or(1)), totalText(line)}) {
    shown += part;
    shown += '\0';
  }
  return shown;
}

// The row's actions name its line by `index`, which the view changes when the row moves.
Gtk::Widget* lineRow(const Gtk::Widget& context, const CartModel& line,
                     std::shared_ptr<const std::size_t> index, const CartItemActions& actions) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_name("cartLine " + std::to_string(*index));
  addClass(*row, "cart-line");
  const double width = AppSizes::deviceWidth();
  const double high = std::clamp(width * 0.25, 70.0, 110.0);
  const double wide = std::clamp(width * 0.225, 70.0, 110.0);
  std::string picture = line.extractHtml();
  row->pack_start(*ImageView(context, picture, high, wide, PictureFit::Cover), false, false);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* name = Gtk::make_managed<Gtk::Label>(line.name.value_or(""));
  name->set_name("cartLineName");
  name->set_xalign(0);
  name->set_line_wrap(true);
  name->set_lines(3);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*name, "cart-line-name");
  middle->pack_start(*name, false, false);
  auto* prices = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (line.hasSpecialPrice()) {
    auto* regular = Gtk::make_managed<Gtk::Label>();
    regular->set_name("cartLineRegularPrice");
    regular->set_markup("<s>" + Glib::Markup::escape_text(priceText(line.price)) + "</s>");
    addClass(*regular, "cart-grey");
    prices->pack_start(*regular, false, false);
    auto* special = Gtk::make_managed<Gtk::Label>(priceText(line.special));
    special->set_name("cartLinePrice");
    prices->pack_start(*special, false, false);
  } else {
    auto* price = Gtk::make_managed<Gtk::Label>(priceText(line.price));
    price->set_name("cartLinePrice");
    prices->pack_start(*price, false, false);
  }
  middle->pack_start(*prices, false, false);
  if (std::string weight = weightLineText(line); !weight.empty()) {
    auto* w = Gtk::make_managed<Gtk::Label>(weight);
    w->set_name("cartLineWeight");
    w->set_xalign(0);
    addClass(*w, "cart-grey");
    addClass(*w, "cart-small-label");
    middle->pack_start(*w, false, false);
  }
  auto* remove = Gtk::make_managed<Gtk::Button>("Remove");
  remove->set_name("cartLineRemove");
  remove->set_halign(Gtk::ALIGN_START);
  remove->set_relief(Gtk::RELIEF_NONE);
  addClass(*remove, "cart-remove");
  auto removeAction = actions.remove;
  remove->signal_clicked().connect(
      [removeAction, index] { safeCall("Remove", [&] { removeAction(*index); }); });
  middle->pack_start(*remove, false, false);
  row->pack_start(*middle, true, true);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  right->set_valign(Gtk::ALIGN_CENTER);
  auto increase = actions.increase;
  auto decrease = actions.decrease;
  auto* stepper = qtyCounterView(
      context, static_cast<int>(line.quantity.value_or(1)), [increase, index] { increase(*index); },
      [decrease, index] { decrease(*index); });
  stepper->set_name("cartLineStepper");
  stepper->set_halign(Gtk::ALIGN_END);
  right->pack_start(*stepper, false, false);
  auto* total = Gtk::make_managed<Gtk::Label>(totalText(line));
  total->set_name("cartLineTotal");
  total->set_xalign(1);
  total->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*total, "cart-bold");
  right->pack_start(*total, false, false);
  row->pack_end(*right, false, false);
  return row;
}

}  // namespace

CartLinesView::CartLinesView(const Gtk::Widget& context, CartItemActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), context_(context), actions_(std::move(actions)) {
  set_name("cartItemView");
  set_margin_start(16);
  set_margin_end(16);
}

void CartLinesView::setLines(const std::vector<CartModel>& lines) {
  const bool dark = isDark(context_);
  // One pass over the rows and the lines together: a row showing its line stays (moved to the
  // line's place when lines before it went), a row whose line went is dropped, and a row whose
  // line changed is built again; only those rows cost anything.
  std::vector<Row> kept;
  kept.reserve(lines.size());
  std::size_t next = 0;  // the first row not looked at yet
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string shown = shownText(lines[i]);
    // More rows left than lines: a row that does not show this line may be one whose line went.
    while (next < rows_.size() && rows_.size() - next > lines.size() - i &&
           (rows_[next].shown != shown || rows_[next].dark != dark)) {
      destroyWidget(*rows_[next].widget);
      ++next;
    }
    if (next < rows_.size() && rows_[next].shown == shown && rows_[next].dark == dark) {
      Row row = std::move(rows_[next++]);
      if (*row.index != i) {
        *row.index = i;
        row.widget->set_name("cartLine " + std::to_string(i));
      }
      kept.push_back(std::move(row));
      continue;
    }
    auto index = std::make_shared<std::size_t>(i);
    Gtk::Widget* fresh = lineRow(context_, lines[i], index, actions_);
    pack_start(*fresh, false, false);
    fresh->show_all();
    reorder_child(*fresh, static_cast<int>(i));
    if (next < rows_.size()) destroyWidget(*rows_[next++].widget);
    kept.push_back(Row{std::move(shown), dark, fresh, std::move(index)});
  }
  for (; next < rows_.size(); ++next) destroyWidget(*rows_[next].widget);
  rows_ = std::move(kept);
}

}  // namespace till
