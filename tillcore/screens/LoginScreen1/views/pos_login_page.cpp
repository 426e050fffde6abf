/*
 * Builds the connect page as an overlay: a stretched picture at the back, and above it a title bar
 * and a scrolling column of fields. The constructor creates the whole widget tree and connects its
 * signals. Afterwards, the eye icon and the check box each flip one flag and update their widget
 * from it, while the CONNECT button replaces the page with another route. Widgets come from
 * make_managed, so their containers own them, and the members keep plain pointers to those needed
 * later.
 */
#include "screens/LoginScreen1/views/pos_login_page.h"

#include "AppConstants/route_names.h"
#include "app_widgets/drawing.h"
#include "app_widgets/pictures.h"
#include "app_widgets/screen_style.h"
#include "helper/app_text_field.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

// The page stands on its light picture in both themes.
constexpr const char* kPageCss = R"css(.pos-login-page .connect-bar { background: transparent; }
.pos-login-page .connect-bar-title { color: @black; font-weight: 700; font-size: 20px; }
.pos-login-page .connect-heading { font-size: 20px; font-weight: 700; color: @black; }
.pos-login-page entry { border: 1px solid @text_grey; border-radius: 6px; min-height: 40px; background-color: rgba(255,255,255,0.85); color: @black; }
.pos-login-page .remember-text { font-size: 14px; color: @black; }
.pos-login-page label { color: @black; }
.pos-login-page .field-hint { color: @hint_on_white; }
.pos-login-page .connect-button { background-image: none; background-color: @black; color: @white; font-weight: 700; font-size: 16px; letter-spacing: 1px; border-radius: 6px; min-height: 48px; border: none; }
.pos-login-page .connect-button label { color: @white; }
.pos-login-page scrolledwindow, .pos-login-page viewport { background: transparent; }
)css";

// The widget name identifies the entry, for example to a CSS selector; its look comes from the
// page's entry rule.
Gtk::Entry* outlinedField(const char* name) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name(name);
  return entry;
}

// Adwaita's entry: 8 px of padding inside a 1 px border.
Gtk::Widget* hinted(Gtk::Entry& entry, const std::string& hint) { return withHint(entry, hint, 9); }

Gtk::Label* fieldLabel(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  // Labels centre their text by default; 0 moves it to the start edge.
  l->set_xalign(0);
  return l;
}

}  // namespace

PosLoginPage::PosLoginPage(RouteContext& context) : navigator_(context.navigator()) {
  set_name("posLoginPage");
  // The rules in kPageCss are all scoped to this class, so without it the page loses its styling.
  addClass(*this, "pos-login-page");
  addScreenCss("posLoginPage", kPageCss);

  auto* background = Gtk::make_managed<StretchedPicture>(assetFile("assets/images/loginbackground.png"));
  // The child given to add() is the bottom layer; the content joins through add_overlay below and
  // is drawn over it.
  add(*background);

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  addClass(*bar, "connect-bar");
  auto* title = Gtk::make_managed<Gtk::Label>("Connect");
  addClass(*title, "connect-bar-title");
  title->set_margin_start(16);
  title->set_margin_top(14);
  title->set_margin_bottom(14);
  bar->pack_start(*title, false, false);
  // The bar is packed outside the scroller, so it stays in place while the fields scroll.
  content->pack_start(*bar, false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_bottom(24);
  auto* heading = Gtk::make_managed<Gtk::Label>("Connect with POS");
  heading->set_xalign(0);
  addClass(*heading, "connect-heading");
  column->pack_start(*heading, false, false);

  userName_ = outlinedField("connectUserName");
  website_ = outlinedField("connectWebsite");
  password_ = outlinedField("connectPassword");
  // Hidden text with the conceal icon is the pair toggleObscured sets when obscured_ is true, so
  // the flag has to start out true to match.
  password_->set_visibility(false);
  password_->set_invisible_char(U'•');
  password_->set_icon_from_icon_name("view-conceal-symbolic", Gtk::ENTRY_ICON_SECONDARY);
  // The signal fires for either icon position; only the secondary icon is set, so the position is
  // not checked.
  password_->signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    safeCall("Password eye", [this] { toggleObscured(); });
  });
  column->pack_start(*fieldLabel("User Name"), false, false);
  column->pack_start(*hinted(*userName_, "User Name"), false, false);
  column->pack_start(*fieldLabel("Website url"), false, false);
  column->pack_start(*hinted(*website_, "Website url"), false, false);
  column->pack_start(*fieldLabel("Password"), false, false);
  column->pack_start(*hinted(*password_, "Password"), false, false);

  auto* rememberRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // A drawing area does not ask for button events by default, so an event box around it receives
  // the click.
  auto* checkBox = Gtk::make_managed<Gtk::EventBox>();
  checkBox->set_name("rememberMe");
  check_ = Gtk::make_managed<Gtk::DrawingArea>();
  check_->set_size_request(20, 20);
  // Runs at each repaint and takes its state from rememberMe_, so a change shows only after a
  // redraw.
  check_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    // A 20 x 20 square, border 2, corner radius 4; black with a white check when set.
    roundedRectPath(cr, 1, 1, 18, 18, 4);
    cr->set_source_rgb(0, 0, 0);
    // fill_preserve keeps the path, which the stroke below still needs for the border; a plain
    // fill would clear it.
    if (rememberMe_) cr->fill_preserve();
    // Half of the 2-pixel line falls on each side of the path, so an 18-pixel square inset by 1
    // paints from 0 to 20.
    cr->set_line_width(2);
    cr->stroke();
    if (rememberMe_) {
      cr->set_source_rgb(1, 1, 1);
      cr->set_line_width(2);
      // The short arm runs 3.5 right and 3.5 down to (8.5, 14), and the long arm rises to (15,
      // 6.5), all inside the border.
      cr->move_to(5, 10.5);
      cr->line_to(8.5, 14);
      cr->line_to(15, 6.5);
      cr->stroke();
    }
    // True ends the draw signal here, so no later handler paints over the box.
    return true;
  });
  checkBox->add(*check_);
  checkBox->signal_button_release_event().connect([this](GdkEventButton*) {
    safeCall("Remember me", [this] { toggleRememberMe(); });
    // True marks the release as handled, so it does not travel on to parent widgets.
    return true;
  });
  rememberRow->pack_start(*checkBox, false, false);
  auto* remember = Gtk::make_managed<Gtk::Label>("Remember Me");
  addClass(*remember, "remember-text");
  rememberRow->pack_start(*remember, false, false);
  column->pack_start(*rememberRow, false, false);

  auto* connect = Gtk::make_managed<Gtk::Button>("CONNECT");
  connect->set_name("connectButton");
  addClass(*connect, "connect-button");
  // A clicked handler cannot wait for a task, so the navigation is spawned and the handler
  // returns.
  connect->signal_clicked().connect(
      [this] { safeCall("Connect", [this] { spawn(navigator_.replace(std::string(routes::kLogin))); }); });
  column->pack_start(*connect, false, false, 8);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling, the page must be at least as wide as the column; a vertical bar
  // appears only when the height runs short.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  scroller->set_vexpand(true);
  // Expand and fill give the scroller the height the title bar leaves.
  content->pack_start(*scroller, true, true);
  add_overlay(*content);
  // GTK 3 widgets start hidden, so this comes last, once the whole tree is in place.
  show_all_children();
}

void PosLoginPage::toggleObscured() {
  obscured_ = !obscured_;
  // Visibility is the opposite of the flag, and the icon changes with it so that the two always
  // agree.
  password_->set_visibility(!obscured_);
  password_->set_icon_from_icon_name(obscured_ ? "view-conceal-symbolic" : "view-reveal-symbolic",
                                     Gtk::ENTRY_ICON_SECONDARY);
}

void PosLoginPage::toggleRememberMe() {
  rememberMe_ = !rememberMe_;
  // Only schedules a repaint; the draw handler then reads the new flag.
  check_->queue_draw();
}

RoutePage posLoginRoutePage(const RouteSettings&) {
  // Returns a builder, so the page is not constructed until the builder is called with a route
  // context; the settings are not used.
  return RoutePage{{}, [](RouteContext& context) { return std::make_unique<PosLoginPage>(context); }};
}

}  // namespace till
