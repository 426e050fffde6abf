/*
 * Gathers style rules from the screens into one sheet and keeps it loaded in a single provider.
 * addScreenCss stores a builder under its key and reloads at once; the theme's change signal
 * reloads too, and both paths end in ScreenCss::reload, which joins the palette with what the
 * builders return. That state is shared by the whole process and made on first use, so a default
 * screen has to exist by then. MaxWidthBin stands apart: it caps the width it asks for and applies
 * the same cap again when it places its child.
 */
#include "app_widgets/screen_style.h"

#include <map>
#include <memory>

#include "helper/palette_css.h"
#include "helper/theme_style.h"
#include "platform/console.h"

namespace till {
namespace {

struct ScreenCss {
  Glib::RefPtr<Gtk::CssProvider> provider;
  // Builders run in key order, not in the order they were added, so where rules of equal weight
  // clash the later key wins.
  std::map<std::string, std::function<std::string()>> rules;
  sigc::connection themeChanged;

  std::string loaded;

  void reload() {
    // The palette first: the screens' rules name its colours.
    std::string css = paletteCss();
    for (auto& [key, build] : rules) css += build();
    // A load restyles every widget of the window, the same sheet too (a sync brings the same
    // colours each time).
    if (css == loaded) return;
    try {
      provider->load_from_data(css);
      // Set only after a load that did not throw, so a sheet that failed is tried again on the
      // next reload even when unchanged.
      loaded = std::move(css);
    } catch (const Glib::Error& e) {
      consoleLine("Screen style sheet: " + std::string(e.what()));
    }
  }
};

ScreenCss& screenCss() {
  // Never deleted, so the pointer held by the signal handler stays valid.
  static auto* css = [] {
    auto* c = new ScreenCss();
    c->provider = Gtk::CssProvider::create();
    // Above the theme, so a screen's own rules win over the theme's general ones.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), c->provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    c->themeChanged = ZelmarTheme::themeNotifier().signalChanged().connect([c] { c->reload(); });
    return c;
  }();
  return *css;
}

}  // namespace

void addScreenCss(const std::string& key, std::function<std::string()> build) {
  auto& css = screenCss();
  if (css.rules.count(key)) return;
  css.rules.emplace(key, std::move(build));
  css.reload();
}

void addScreenCss(const std::string& key, const char* sheet) {
  addScreenCss(key, [sheet] { return std::string(sheet); });
}

void addClass(Gtk::Widget& widget, const char* styleClass) {
  widget.get_style_context()->add_class(styleClass);
}

void setFootMargins(Gtk::Widget& buttons) {
  buttons.set_margin_start(16);
  buttons.set_margin_end(16);
  buttons.set_margin_top(8);
  buttons.set_margin_bottom(12);
}

void MaxWidthBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
  }
  // The child's minimum beats the cap: with a cap of 600, a child of 200 to 900 asks for 200 to
  // 600, and one that needs 700 asks for 700.
  natural = std::max(minimum, std::min(natural, maxWidth_));
}

void MaxWidthBin::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height_for_width(std::min(width, maxWidth_), minimum, natural);
  }
}

void MaxWidthBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height(minimum, natural);
  }
}

void MaxWidthBin::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void MaxWidthBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  int minimum = 0, natural = 0;
  child->get_preferred_width(minimum, natural);
  int width = std::max(minimum, std::min(allocation.get_width(), maxWidth_));
  // In a space 1000 wide with a cap of 600, the child starts 200 from the left.
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2),
                        allocation.get_y(), width, allocation.get_height());
  child->size_allocate(inner);
}

}  // namespace till
