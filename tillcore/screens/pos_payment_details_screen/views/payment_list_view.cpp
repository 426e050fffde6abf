/*
 * Turns the list of payment methods into two tappable tiles and reports the methods behind the
 * tapped one. The rules decide first whether tiles are shown at all and then how the list is
 * split; each tile is drawn from a small description of its look. Every tile keeps its own copy of
 * its methods and of the callback, so a tap works after the caller's list is gone. A picture that
 * fails to load is replaced or left out, and the tile still appears.
 */
#include "screens/pos_payment_details_screen/views/payment_list_view.h"

#include "app_widgets/app_widgets.h"
#include "platform/async/safe_call.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"

namespace till {
namespace {

// Text and asset paths are plain pointers, given here as string literals, which live as long as
// the program. The accent is the ending of two class names: "green" gives pay-tile-green for the
// button's hover look and pay-green for the badge and the fallback icon.
struct TileLook {
  const char* name;
  const char* title;
  const char* badge;
  const char* description;
  const char* icon;
  const char* accent;  // the accent's style name
  std::vector<const char*> logos;
};

// The asset picture at the size, or null when it does not load.
Gtk::Widget* assetPicture(const std::string& asset, int width, int height) {
  // The last argument keeps the picture's proportions, so width and height are limits: a square
  // picture asked for at 50 by 20 comes out 20 by 20. Loading errors arrive as Glib::Error and end
  // here as null, which callers must test.
  try {
    auto pixbuf = Gdk::Pixbuf::create_from_file(assetFile(asset), width, height, true);
    return Gtk::make_managed<Gtk::Image>(pixbuf);
  } catch (const Glib::Error&) {
    return nullptr;
  }
}

// One tap target with its icon, title and badge, description, logos
// and the arrow disc.
Gtk::Widget* methodTile(const TileLook& look, std::function<void()> onTap) {
  auto* tile = Gtk::make_managed<Gtk::Button>();
  tile->set_name(look.name);
  addClass(*tile, "pay-tile");
  addClass(*tile, (std::string("pay-tile-") + look.accent).c_str());
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);

  auto* frame = Gtk::make_managed<Gtk::Box>();
  addClass(*frame, "pay-tile-icon");
  frame->set_valign(Gtk::ALIGN_CENTER);
  if (Gtk::Widget* icon = assetPicture(look.icon, 40, 40)) {
    frame->add(*icon);
  } else {
    // A card glyph in the accent colour.
    auto* fallback = Gtk::make_managed<TintedIcon>("assets/images/card.png", 40, 40);
    addClass(*fallback, (std::string("pay-") + look.accent).c_str());
    frame->add(*fallback);
  }
  row->pack_start(*frame, false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>(look.title);
  title->set_name("tileTitle");
  title->set_xalign(0);
  addClass(*title, "pay-tile-title");
  titleRow->pack_start(*title, false, false);
  auto* badge = Gtk::make_managed<Gtk::Label>(look.badge);
  badge->set_name("tileBadge");
  addClass(*badge, "pay-tile-badge");
  addClass(*badge, "pay-badge");
  addClass(*badge, (std::string("pay-") + look.accent).c_str());
  badge->set_valign(Gtk::ALIGN_CENTER);
  titleRow->pack_start(*badge, false, false);
  column->pack_start(*titleRow, false, false);
  auto* description = Gtk::make_managed<Gtk::Label>(look.description);
  description->set_name("tileDescription");
  description->set_xalign(0);
  description->set_line_wrap(true);
  // The limit of two lines works only with both wrapping and ellipsizing on; longer text is then
  // cut with an ellipsis.
  description->set_lines(2);
  description->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*description, "checkout-muted");
  column->pack_start(*description, false, false);
  // Without logos no row is added, so the column has no extra gap. A logo that does not load is
  // skipped, and the others close up.
  if (!look.logos.empty()) {
    auto* logos = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    logos->set_name("tileLogos");
    for (const char* logo : look.logos) {
      if (Gtk::Widget* picture = assetPicture(logo, 50, 20)) logos->pack_start(*picture, false, false);
    }
    column->pack_start(*logos, false, false);
  }
  row->pack_start(*column, true, true);

  auto* arrow = Gtk::make_managed<Gtk::Box>();
  addClass(*arrow, "pay-tile-arrow");
  arrow->set_valign(Gtk::ALIGN_CENTER);
  auto* arrowIcon = Gtk::make_managed<Gtk::Image>();
  arrowIcon->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  arrowIcon->set_size_request(36, 36);
  arrow->add(*arrowIcon);
  row->pack_end(*arrow, false, false);
  tile->add(*row);

  // The pointer cursor over the whole tile.
  tile->signal_enter_notify_event().connect([tile](GdkEventCrossing*) {
    // A widget has no window until it is realized, hence the test. False leaves the event
    // unhandled, so it can go on to other handlers.
    if (auto window = tile->get_window())
      window->set_cursor(Gdk::Cursor::create(tile->get_display(), "pointer"));
    return false;
  });
  // The cursor was set on the window, not on the tile, so it must be reset when the pointer leaves
  // or the hand would remain.
  tile->signal_leave_notify_event().connect([tile](GdkEventCrossing*) {
    if (auto window = tile->get_window()) window->set_cursor();
    return false;
  });
  // The handler stores a copy of onTap, as the button lives on after this function returns.
  tile->signal_clicked().connect([onTap] { safeCall("Payment method", onTap); });
  return tile;
}

}  // namespace

Gtk::Widget* PaymentListView(const std::vector<PaymentData>& methods,
                             std::function<void(std::vector<PaymentData>)> onSelect) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("paymentListView");
  // This test must come before the split is used: it guarantees a cash method, which the
  // dereference of split.cash below relies on. When it fails, the caller still gets a valid, empty
  // box.
  if (!showsPaymentTiles(methods)) return box;
  addCheckoutCss();
  PaymentSplit split = splitPayments(methods);
  const TileLook cash{"cashTile",
                      "Cash Payment",
                      "Instant Tender",
                      "Accept physical cash bills and calculate exact change",
                      "assets/images/cash.png",
                      "green",
                      {}};
  const TileLook others{"otherPaymentsTile",
                        "Other Payments",
                        "Digital & Cards",
                        "Credit/Debit Cards, PayU, PayPal, Stripe & Wallets",
                        "assets/images/card.png",
                        "indigo",
                        {"assets/images/payuu.png", "assets/images/paypal.png", "assets/images/stripee.png"}};
  // The callback takes a list, so the single cash method is wrapped in one. For cash, card and a
  // wallet, the first tile passes just cash and the second passes card and the wallet, in list
  // order.
  std::vector<PaymentData> cashList{*split.cash};
  box->pack_start(*methodTile(cash, [onSelect, cashList] { onSelect(cashList); }), false, false);
  box->pack_start(*methodTile(others, [onSelect, list = split.others] { onSelect(list); }), false, false);
  box->show_all();
  return box;
}

}  // namespace till
