/*
 * Builds one chip per gateway in the constructor and reports taps through onChoose_. Each chip
 * carries its method's position in methods_, and choose() uses that position both to mark the chip
 * and to find the method to report. The positions hold because methods_ isn't changed after
 * construction.
 */
#include "screens/pos_payment_transaction/views/other_payment_methods.h"

#include "app_widgets/app_widgets.h"
#include "platform/ascii_text.h"
#include "platform/async/safe_call.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

namespace till {

// The wallet test comes first, so a slug with both "wallet" and "qr" gets the wallet.
std::string gatewayFallbackIcon(std::string_view slug) {
  const std::string s = asciiLower(std::string(slug));
  if (s.find("paypal") != std::string::npos || s.find("wallet") != std::string::npos)
    return "assets/images/wallet_icon.png";
  if (s.find("upi") != std::string::npos || s.find("qr") != std::string::npos)
    return "assets/images/qr_icon.png";
  return "assets/images/card.png";
}

OtherPaymentMethods::OtherPaymentMethods(std::vector<PaymentData> methods,
                                         std::function<void(const PaymentData&)> onChoose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), methods_(std::move(methods)), onChoose_(std::move(onChoose)) {
  set_name("otherPaymentMethods");
  addCheckoutCss();
  const auto gateways = gatewayMethods(methods_);
  // With cash or card only there is nothing to choose: the box stays empty, without even its
  // heading, and chosen() stays -1.
  if (gateways.empty()) return;
  pack_start(*checkoutHeading("Select Payment Gateway"), false, false);
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_column_spacing(12);
  flow->set_row_spacing(12);
  flow->set_homogeneous(true);
  flow->set_halign(Gtk::ALIGN_START);
  flow->set_max_children_per_line(8);
  for (const auto& [position, method] : gateways) {
    const std::string slug = method.paymentSlug.value_or("");
    auto* chip = Gtk::make_managed<Gtk::Button>();
    chip->set_name("gateway " + slug);
    addClass(*chip, "gateway-chip");
    chip->set_size_request(175, 72);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    column->set_valign(Gtk::ALIGN_CENTER);
    Gtk::Widget* logo = nullptr;
    if (const std::string asset = gatewayLogo(slug); !asset.empty()) {
      // Loading throws when the file is missing or unreadable. Catching it here leaves logo null,
      // so the chip falls back to an icon and the other chips are still built.
      try {
        logo = Gtk::make_managed<Gtk::Image>(Gdk::Pixbuf::create_from_file(assetFile(asset), 70, 28, true));
      } catch (const Glib::Error&) {
        logo = nullptr;
      }
    }
    if (!logo) logo = Gtk::make_managed<TintedIcon>(gatewayFallbackIcon(slug), 28, 28);
    logo->set_name("gatewayLogo");
    column->pack_start(*logo, false, false);
    auto* name = Gtk::make_managed<Gtk::Label>();
    name->set_text(method.paymentName.value_or(""));
    name->set_name("gatewayName");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_max_width_chars(18);
    addClass(*name, "gateway-name");
    column->pack_start(*name, false, false);
    overlay->add(*column);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
    check->set_name("gatewayCheck");
    addClass(*check, "gateway-check");
    check->set_halign(Gtk::ALIGN_END);
    check->set_valign(Gtk::ALIGN_START);
    // Keeps the badge hidden when show_all_children below, or a show_all from a parent, shows the
    // rest of the chip. From then on only choose() shows or hides it.
    check->set_no_show_all(true);
    overlay->add_overlay(*check);
    chip->add(*overlay);
    // A plain copy, because the handler runs long after the loop and its gateways list are gone,
    // and a structured binding can't be captured in C++17.
    const int at = position;
    chip->signal_clicked().connect([this, at] { safeCall("Payment gateway", [this, at] { choose(at); }); });
    flow->add(*chip);
    // The pointers don't own: the widgets are managed by their containers and live as long as this
    // box keeps them.
    chips_.push_back({position, chip, check});
  }
  pack_start(*flow, false, false);
  show_all_children();
}

// Goes over all chips instead of remembering the last one, so exactly one is marked afterwards.
// chosen_ is set and the marks are drawn before the callback, which can therefore read chosen().
// Tapping the chosen chip again reports it again.
void OtherPaymentMethods::choose(int position) {
  chosen_ = position;
  for (const Chip& c : chips_) {
    auto style = c.chip->get_style_context();
    if (c.position == chosen_) {
      style->add_class("chosen");
      c.check->show();
    } else {
      style->remove_class("chosen");
      c.check->hide();
    }
  }
  onChoose_(methods_[static_cast<std::size_t>(position)]);
}

}  // namespace till
