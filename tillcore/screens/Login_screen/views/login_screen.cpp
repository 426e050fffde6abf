/*
 * Builds the sign-in page and carries it through a sign-in. The card validates its form, marks
 * itself busy and adds an event to the bloc. The bloc's states return to the screen, which
 * switches loader and busy flag together, then shows the error or opens the dashboard and resets
 * the bloc. The layout container chooses between two columns and the card alone from its allocated
 * width; measuring, allocating and drawing must agree on that breakpoint.
 */
#include "screens/Login_screen/views/login_screen.h"

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "app_widgets/drawing.h"
#include "app_widgets/pictures.h"
#include "app_widgets/screen_style.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/console.h"
#include "platform/installation_settings.h"
#include "platform/plugins/engine_binding.h"
#include "platform/ui/route_page.h"

namespace till {
namespace {

// The .dark rules win over the plain ones because the extra ancestor class makes them more
// specific, not because of their position. Names with @ are GTK named colours, so the sheet
// depends on their being defined for the screen.
constexpr const char* kLoginCss =
    R"css(.login-card { background-color: @light_card; border-radius: 16px; box-shadow: 0 4px 16px rgba(0,0,0,0.12); padding: 28px; }
.dark .login-card { background-color: @dark_card; }
.login-card .login-title { font-size: 24px; font-weight: 700; }
.login-card .login-subtitle { color: @light_muted_text; }
.dark .login-card .login-subtitle { color: @dark_muted_text; }
.login-card .installation-problem { color: @light_error_text; }
.dark .login-card .installation-problem { color: @dark_error_text; }
.login-card .field-label { font-size: 16px; font-weight: 600; }
.login-card .lost-password { color: @light_primary_text; background: none; border: none; box-shadow: none; }
.dark .login-card .lost-password { color: @dark_primary_text; }
.brand-panel label { color: @white; }
.brand-panel .brand-title { font-size: 34px; font-weight: 700; }
.brand-panel .brand-line { font-size: 17px; }
.brand-panel .brand-feature { font-size: 15px; }
.brand-panel .brand-icon-box { background-color: rgba(255,255,255,0.18); border-radius: 8px; padding: 6px; color: @white; }
)css";

// Wrapping matters for the layout: an unwrapped label asks for its whole text as minimum width,
// which would keep the card from getting narrow.
Gtk::Label* label(const std::string& text, const char* styleClass) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_line_wrap(true);
  addClass(*l, styleClass);
  return l;
}

// The gradient panel: the primary colour to that colour a quarter of the way to black.
class BrandPanel : public Gtk::EventBox {
 public:
  BrandPanel() {
    set_name("desktopBrandPanel");
    addClass(*this, "brand-panel");
    // Without a visible window the event box paints no background of its own, which leaves the
    // surface to the gradient of on_draw.
    set_visible_window(false);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_valign(Gtk::ALIGN_CENTER);
    column->set_margin_start(32);
    column->set_margin_end(32);
    auto* bin = Gtk::make_managed<MaxWidthBin>(420);
    bin->add(*column);
    bin->set_valign(Gtk::ALIGN_CENTER);

    logo_ = Gtk::make_managed<Gtk::DrawingArea>();
    logo_->set_size_request(110, 110);
    logo_->set_halign(Gtk::ALIGN_START);
    // The picture is scaled to exactly 110 by 110, without keeping its proportions. If it cannot
    // be loaded, logoPicture_ stays empty, the draw handler paints nothing and the reserved space
    // remains.
    try {
      logoPicture_ = Gdk::Pixbuf::create_from_file(assetFile("assets/images/logo.png"), 110, 110, false);
    } catch (const Glib::Error&) {
    }
    logo_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      if (!logoPicture_) return true;
      // The clip has to be in place before the paint, or the picture would keep its square
      // corners.
      roundedRectPath(cr, 0, 0, 110, 110, 24);
      cr->clip();
      Gdk::Cairo::set_source_pixbuf(cr, logoPicture_, 0, 0);
      cr->paint();
      return true;
    });
    column->pack_start(*logo_, false, false);
    column->pack_start(*label("Point Of Sale", "brand-title"), false, false);
    column->pack_start(*label("Run your Corvane store's counter with ease.", "brand-line"), false, false);
    column->pack_start(*brandFeature("emblem-ok-symbolic", "Fast checkout for every customer"), false, false);
    column->pack_start(*brandFeature("network-offline-symbolic", "Keep selling even when you're offline"),
                       false, false);
    column->pack_start(*brandFeature("view-refresh-symbolic", "Orders and stock synced with your store"),
                       false, false);
    add(*bin);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The gradient runs from the top left to the bottom right corner of the current allocation, so
    // it is built anew at each draw and follows a resize.
    auto gradient = Cairo::LinearGradient::create(0, 0, get_allocated_width(), get_allocated_height());
    // Deep enough for the panel's white text, also with a light brand colour.
    Color start = readableOn(ZelmarTheme::colorPrimary, Color{0xFFFFFFFF}, kTextContrast);
    addColorStop(gradient, 0, start);
    addColorStop(gradient, 1, start, 0.25);
    cr->set_source(gradient);
    cr->paint();
    // The base class draws the children, so it comes after the gradient; the other way round the
    // gradient would cover them.
    return Gtk::EventBox::on_draw(cr);
  }

 private:
  static Gtk::Widget* brandFeature(const char* icon, const std::string& text) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // An event box with its default visible window, so that the style sheet's translucent
    // background and rounded corners are painted behind the icon.
    auto* box = Gtk::make_managed<Gtk::EventBox>();
    addClass(*box, "brand-icon-box");
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    image->set_pixel_size(20);
    box->add(*image);
    row->pack_start(*box, false, false);
    auto* l = label(text, "brand-feature");
    l->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*l, false, false);
    return row;
  }

  Gtk::DrawingArea* logo_ = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> logoPicture_;
};

Gtk::Image* fieldIcon(const char* name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  return image;
}

}  // namespace

// ---- LoginCardView

LoginCardView::LoginCardView(LoginBloc* bloc) : bloc_(bloc) {
  set_name("desktopCard");
  addClass(*this, "login-card");
  // If reading throws, this default record stays in use and the fields below are filled from it.
  InstallationSettings installation;
  try {
    installation = readInstallationSettings();
  } catch (const std::exception& e) {
    consoleLine(std::string("Sign-in: ") + e.what());
  }
  // Asked for separately from the read above, so a problem can be shown on the card whether or not
  // that read threw.
  std::optional<std::string> installationProblem = installationSettingsProblem(installationSettingsPath());

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_margin_start(28);
  column->set_margin_end(28);
  column->set_margin_top(28);
  column->set_margin_bottom(28);
  column->pack_start(*label("Welcome back", "login-title"), false, false);
  column->pack_start(*label("Sign in to your store account to start selling.", "login-subtitle"), false,
                     false, 6);
  if (installationProblem) {
    // Sign-in cannot reach the store without it; the form still opens.
    auto* problem = label(*installationProblem, "installation-problem");
    problem->set_name("installationProblem");
    problem->set_selectable(true);
    column->pack_start(*problem, false, false, 4);
  }

  column->pack_start(*label("Username/Email", "field-label"), false, false, 4);
  AppTextFieldOptions user;
  user.hintText = "Username/Email";
  user.isRequired = true;
  user.prefix = fieldIcon("avatar-default-symbolic");
  // password_ is still null at this point. The lambda captures this and looks the member up when
  // it is called, after the constructor has set it.
  user.onEditingComplete = [this] { password_->editor().grab_focus(); };
  userName_ = Gtk::make_managed<AppTextField>(false, user);
  userName_->set_name("loginUserName");
  userName_->setText(installation.userName);
  column->pack_start(*userName_, false, false);

  column->pack_start(*label("Password", "field-label"), false, false, 4);
  AppTextFieldOptions pass;
  pass.hintText = "Password";
  pass.isRequired = true;
  pass.validationType = "Password";
  pass.prefix = fieldIcon("system-lock-screen-symbolic");
  pass.onEditingComplete = [this] { submit(); };
  password_ = Gtk::make_managed<AppTextField>(true, pass);
  password_->set_name("loginPassword");
  password_->setText(installation.password);
  column->pack_start(*password_, false, false);
  // submit validates through form_, so a field that is not added here would be sent unchecked.
  form_.add(*userName_);
  form_.add(*password_);

  auto* lost = Gtk::make_managed<Gtk::Button>("Lost your password?");
  lost->set_name("lostPasswordButton");
  lost->set_relief(Gtk::RELIEF_NONE);
  lost->set_halign(Gtk::ALIGN_END);
  addClass(*lost, "lost-password");
  // openLostPassword reads the installation settings again, and that read can throw, hence the
  // safeCall around the click.
  lost->signal_clicked().connect([this] { safeCall("Lost password", [this] { openLostPassword(); }); });
  column->pack_start(*lost, false, false);

  ElevatedButtonOptions buttonOptions;
  buttonOptions.height = 52;
  auto* signIn = appElevatedButton([this] { submit(); }, "SIGN IN", buttonOptions);
  signIn->set_name("signInButton");
  column->pack_start(*signIn, false, false, 6);
  add(*column);
}

// Reached from the button and from the password field. The busy flag is set only after validation
// has passed and a bloc is known to exist, because it is cleared by the screen's reaction to a
// state: set earlier, a rejected form would leave the card locked.
void LoginCardView::submit() {
  if (busy_) return;
  if (!form_.validate()) return;
  if (!bloc_) return;
  // Busy from here on, before the loader shows: a second Return sends nothing.
  busy_ = true;
  bloc_->add(LoginButtonEvent{userName_->text(), password_->text()});
}

// The path is appended without a separator, so storeUrl must end in a slash: "shop/" gives
// "shop/my-account/lost-password/".
void LoginCardView::openLostPassword() {
  std::string address = readInstallationSettings().storeUrl + "my-account/lost-password/";
  Task<UrlOpenOutcome> opening = openUrl(address);
  // The callback keeps its own copies of the task and the address and does not use this, so it may
  // run after the card is gone.
  opening.whenDone([opening, address] {
    UrlOpenOutcome outcome;
    try {
      outcome = opening.result();
    } catch (const std::exception& e) {
      outcome.message = e.what();
    }
    // Not for the cashier to see; the console keeps the reason.
    if (!outcome.opened) consoleLine("Could not launch " + address);
  });
}

// ---- LoginLayout

LoginLayout::LoginLayout(Gtk::Widget& panel, Gtk::Widget& cardArea) : panel_(&panel), cardArea_(&cardArea) {
  // With no window of its own the container's allocation is in its parent window's coordinates,
  // which is why on_size_allocate starts the children at x and y and not at 0.
  set_has_window(false);
  set_redraw_on_allocate(false);
  // The children are attached directly, since on_add does nothing; each set_parent needs one
  // matching unparent, in on_remove or in the destructor.
  panel_->set_parent(*this);
  cardArea_->set_parent(*this);
}

// on_remove sets a removed child's pointer to null, so a child is not unparented twice.
LoginLayout::~LoginLayout() {
  if (panel_) panel_->unparent();
  if (cardArea_) cardArea_->unparent();
}

// Only the card area counts for the request; the panel takes a share of whatever width is granted
// and cannot widen the page.
void LoginLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
  cardArea_->get_preferred_width(minimum, natural);
}

void LoginLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
  cardArea_->get_preferred_height(minimum, natural);
}

// Measures the card at the width on_size_allocate will give it, so wrapped text gets the right
// height: 1100 measures at 600, 799 at the full 799. When the division is not exact, the card
// receives one pixel more than measured here, as 800 measures at 436 and allocates 437.
void LoginLayout::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  cardArea_->get_preferred_height_for_width(width >= kLoginBreakpoint ? width * 6 / 11 : width, minimum,
                                            natural);
}

void LoginLayout::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void LoginLayout::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  wide_ = allocation.get_width() >= kLoginBreakpoint;
  // Child visibility unmaps the panel without touching its own visible flag, so a later show_all
  // does not bring it back in the narrow layout.
  panel_->set_child_visible(wide_);
  int x = allocation.get_x(), y = allocation.get_y(), w = allocation.get_width(), h = allocation.get_height();
  if (wide_) {
    // The panel's share is rounded down and the card takes the remainder, so the two always fill
    // the width: 1000 splits into 454 and 546.
    int panelWidth = w * 5 / 11;
    // GTK allocates only measured children (its debug builds warn otherwise); the panel takes
    // its share whatever it asks for.
    int minimum, natural;
    panel_->get_preferred_width(minimum, natural);
    panel_->get_preferred_height(minimum, natural);
    Gtk::Allocation left(x, y, panelWidth, h);
    panel_->size_allocate(left);
    Gtk::Allocation right(x + panelWidth, y, w - panelWidth, h);
    cardArea_->size_allocate(right);
  } else {
    Gtk::Allocation all(x, y, w, h);
    cardArea_->size_allocate(all);
  }
}

// GTK reaches the children through this, also when it destroys the container. The callback may
// remove the child it is given, so each pointer is tested right before its use.
void LoginLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  if (panel_) callback(panel_->gobj(), data);
  if (cardArea_) callback(cardArea_->gobj(), data);
}

// The pointer is cleared before unparent, which may drop the last reference; after that neither
// forall_vfunc nor the destructor may touch the child.
void LoginLayout::on_remove(Gtk::Widget* child) {
  if (child == panel_) panel_ = nullptr;
  if (child == cardArea_) cardArea_ = nullptr;
  if (child) child->unparent();
}

// Uses the wide_ of the last allocation; the base call then draws the children over the colour.
bool LoginLayout::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!wide_) {
    // Narrow: the card stands on the primary colour.
    setSourceColor(cr, ZelmarTheme::colorPrimary);
    cr->paint();
  }
  return Gtk::Container::on_draw(cr);
}

// ---- LoginScreen

LoginScreen::LoginScreen(RouteContext& context)
    : navigator_(context.navigator()), bloc_(context.read<LoginBloc>()) {
  set_name("loginScreen");
  addClass(*this, "till-page");
  addScreenCss("login", kLoginCss);

  card_ = Gtk::make_managed<LoginCardView>(&bloc_);
  auto* bin = Gtk::make_managed<MaxWidthBin>(440);
  bin->add(*card_);
  bin->set_valign(Gtk::ALIGN_CENTER);
  bin->set_margin_start(16);
  bin->set_margin_end(16);
  bin->set_margin_top(24);
  bin->set_margin_bottom(24);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name("loginCardArea");
  // No horizontal scrolling makes the scroller pass on the card's width request; when the window
  // is too low, the card scrolls vertically.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*bin);
  // GTK wraps a child that cannot scroll by itself in a viewport, which has a shadow of its own
  // besides the scroller's.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller->get_child()))
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  scroller->set_shadow_type(Gtk::SHADOW_NONE);

  auto* panel = Gtk::make_managed<BrandPanel>();
  layout_ = Gtk::make_managed<LoginLayout>(*panel, *scroller);
  add(*layout_);
  show_all_children();

  // Subscribed only once card_ is set, because onState reaches it through setLoading.
  states_ = bloc_.listen([this](const LoginState& state) { onState(state); });
  // Saved settings that could not be kept at start-up are told once, where the cashier
  // signs in again.
  if (appStoragePref().takeSessionLost())
    showNoticeAfterFrame(NoticeKind::Error, "The saved session could not be read. Please sign in again.",
                         NoticeStay::UntilClosed);
}

// Both change together: the overlay covers the window while the busy flag stops a submit from the
// keyboard, and either outcome releases both.
void LoginScreen::setLoading(bool on) {
  card_->setBusy(on);
  loader_.set(on);
}

// The initial state matches no branch and leaves the page as it is.
void LoginScreen::onState(const LoginState& state) {
  if (std::holds_alternative<LoginLoadingState>(state)) {
    setLoading(true);
  } else if (auto* error = std::get_if<LoginErrorState>(&state)) {
    setLoading(false);
    // error points into the state passed in, so its message is used before the bloc is reset.
    showErrorAfterFrame(error->message);
    bloc_.reset();
  } else if (std::holds_alternative<LoginPageApiLoadedState>(state)) {
    setLoading(false);
    // Spawned, since onState is a plain callback and cannot wait for the frame.
    spawn(openDashboardAfterFrame());
    bloc_.reset();
  }
}

// Navigation waits for a frame, so the page is not replaced from inside the bloc's state
// notification.
Task<> LoginScreen::openDashboardAfterFrame() {
  co_await afterFrame();
  spawn(navigator_.pushAndRemoveAll(std::string(routes::kPosDashboardScreen)));
}

RoutePage loginRoutePage(const RouteSettings&) {
  return pageWithController<LoginScreen, LoginBloc>(
      [] { return std::make_shared<LoginBloc>(std::make_unique<LoginPageApiProviderMain>()); });
}

}  // namespace till
