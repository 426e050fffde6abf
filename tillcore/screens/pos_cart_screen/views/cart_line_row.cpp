/*
 * Builds a cart row's widgets once and afterwards only rewrites their contents. fill() joins what
 * the line would show into one string, compares it with the string of the last fill, and touches
 * the widgets only when the two differ. The buttons read index_ at the moment of a click, so
 * moveTo() redirects them without reconnecting anything. The widget name tells a row in use from a
 * spare one, and moveTo() relies on it.
 */
#include "screens/pos_cart_screen/views/cart_line_row.h"

#include <algorithm>

#include "AppConstants/app_sizes.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "platform/async/safe_call.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"

namespace till {
namespace {

std::string priceText(const JsonValue& price) { return formatPriceValue(price); }

std::string totalText(const CartModel& line) {
  return formatPrice(line.totalItemPrice()) + " " + extractPlainText(line.taxLabel.value_or(""));
}

// Leaves a label alone when its text is already right, so an unchanged part asks for no new
// layout.
void setText(Gtk::Label& label, const std::string& text) {
  if (label.get_text() != text) label.set_text(text);
}

}  // namespace

// fill() skips its work when this string is unchanged, so anything it displays must be among these
// parts. The eight separators keep the result from being empty, which lets an empty shown_ mean
// "not filled yet". A missing quantity counts as 1, as on screen.
std::string CartLineRow::shownText(const CartModel& line) {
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

CartLineRow::CartLineRow(const Gtk::Widget& context, CartItemActions actions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), actions_(std::move(actions)) {
  addClass(*this, "cart-line");
  const double width = AppSizes::deviceWidth();
  // Both sides follow the device width within 70 to 110: a width of 400 gives 100 high and 90
  // wide, while 240 gives 70 for both.
  const double high = std::clamp(width * 0.25, 70.0, 110.0);
  const double wide = std::clamp(width * 0.225, 70.0, 110.0);
  picture_ = ImageView(context, std::nullopt, high, wide, PictureFit::Cover);
  picture_->set_valign(Gtk::ALIGN_START);
  pack_start(*picture_, false, false);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  name_.set_name("cartLineName");
  name_.set_xalign(0);
  name_.set_line_wrap(true);
  name_.set_lines(3);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(name_, "cart-line-name");
  middle->pack_start(name_, false, false);
  auto* prices = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  regular_.set_name("cartLineRegularPrice");
  addClass(regular_, "cart-grey");
  // Keeps the show_all() below from revealing this label; fill() decides when it is visible.
  regular_.set_no_show_all(true);
  prices->pack_start(regular_, false, false);
  price_.set_name("cartLinePrice");
  prices->pack_start(price_, false, false);
  middle->pack_start(*prices, false, false);
  weight_.set_name("cartLineWeight");
  weight_.set_xalign(0);
  addClass(weight_, "cart-grey");
  addClass(weight_, "cart-small-label");
  weight_.set_no_show_all(true);
  middle->pack_start(weight_, false, false);
  auto* remove = Gtk::make_managed<Gtk::Button>("Remove");
  remove->set_name("cartLineRemove");
  remove->set_halign(Gtk::ALIGN_START);
  remove->set_relief(Gtk::RELIEF_NONE);
  addClass(*remove, "cart-remove");
  remove->signal_clicked().connect([this] { safeCall("Remove", [this] { actions_.remove(index_); }); });
  middle->pack_start(*remove, false, false);
  pack_start(*middle, true, true);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  right->set_valign(Gtk::ALIGN_CENTER);
  auto* stepper = qtyCounterView(
      context, 1, [this] { actions_.increase(index_); }, [this] { actions_.decrease(index_); });
  stepper->set_name("cartLineStepper");
  stepper->set_halign(Gtk::ALIGN_END);
  // The number's label is looked up by name among the stepper's direct children. If none matches,
  // quantity_ stays null and fill() leaves the number out.
  for (Gtk::Widget* part : stepper->get_children())
    if (part->get_name() == "qtyValue") quantity_ = dynamic_cast<Gtk::Label*>(part);
  right->pack_start(*stepper, false, false);
  total_.set_name("cartLineTotal");
  total_.set_xalign(1);
  total_.set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(total_, "cart-bold");
  right->pack_start(total_, false, false);
  pack_end(*right, false, false);
  show_all();
  putAway();
}

void CartLineRow::fill(const CartModel& line, std::size_t index) {
  // Done before the comparison, because a row with unchanged content may still stand at a new
  // index.
  moveTo(index);
  std::string shown = shownText(line);
  if (shown == shown_) return;
  shown_ = std::move(shown);
  // pictureShown_ starts without a value, which differs even from an empty string, so the first
  // fill sets the picture of a line that has none.
  if (std::string picture = line.extractHtml(); picture != pictureShown_) {
    showImageViewPicture(*picture_, picture);
    pictureShown_ = std::move(picture);
  }
  setText(name_, line.name.value_or(""));
  if (line.hasSpecialPrice()) {
    // The price is escaped because it goes in as markup, where a character such as & would
    // otherwise break the parsing.
    regular_.set_markup("<s>" + Glib::Markup::escape_text(priceText(line.price)) + "</s>");
    regular_.show();
    setText(price_, priceText(line.special));
  } else {
    regular_.hide();
    setText(price_, priceText(line.price));
  }
  const std::string weight = weightLineText(line);
  setText(weight_, weight);
  weight_.set_visible(!weight.empty());
  if (quantity_) setText(*quantity_, std::to_string(line.quantity.value_or(1)));
  setText(total_, totalText(line));
}

void CartLineRow::moveTo(std::size_t index) {
  // The name is checked too: a row put away at index 4 and used again at 4 has the right index but
  // still the spare name.
  if (index_ == index && !shown_.empty() && get_name() != "cartLineSpare") return;
  index_ = index;
  set_name("cartLine " + std::to_string(index));
}

// index_ and shown_ are kept, so a spare row given the same content again only needs its name
// back.
void CartLineRow::putAway() { set_name("cartLineSpare"); }

}  // namespace till
