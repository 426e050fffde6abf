#include "helper/ZelmarTheme.h"

#include "AppConstants/app_sizes.h"
#include "platform/console.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

std::string px(double size) { return shortestText(size) + "px"; }

struct Palette {
  bool dark;
  std::string canvas, scaffold, divider, focus, appBarBackground, appBarForeground;
  std::string tabDivider, tabSelected, tabOther, title, labelLarge, labelSmall, inputBorder;
  std::string navUnselectedItem;
};

std::string themeCss(const Palette& p) {
  const std::string primary = cssColor(ZelmarTheme::colorPrimary);
  const AppSizes& s = AppSizes::size();
  std::string css;
  css += "* { font-family: Montserrat; }\n";
  css += ".till-root, .till-root stack, .till-page { background-color: " + p.scaffold +
         "; color: " + (p.dark ? "#FFFFFF" : "#000000") + "; }\n";
  css += ".till-root { background-color: " + p.canvas + "; }\n";
  css += ".app-bar { background-color: " + p.appBarBackground + "; color: " + p.appBarForeground + "; }\n";
  css += ".app-bar .app-bar-title { font-size: " + px(s.text16()) +
         "; font-weight: 500; color: " + p.appBarForeground + "; }\n";
  css += ".title-large { font-size: " + px(s.text16()) + "; color: " + p.title + "; }\n";
  css += ".title-medium { font-size: " + px(s.text14()) + "; color: " + p.title + "; }\n";
  css += ".title-small { font-size: " + px(s.text12()) + "; font-weight: 400; color: " + p.title + "; }\n";
  css += ".body-large { font-size: " + px(s.text14() + 2) + "; }\n";
  css += ".body-medium { font-size: " + px(s.text14()) + "; }\n";
  css += ".body-small { font-size: " + px(s.text12()) + "; }\n";
  css +=
      ".label-large { font-size: " + px(s.text16()) + "; font-weight: 700; color: " + p.labelLarge + "; }\n";
  css +=
      ".label-medium { font-size: " + px(s.text14()) + "; font-weight: 400; color: " + p.labelSmall + "; }\n";
  css +=
      ".label-small { font-size: " + px(s.text12()) + "; font-weight: 400; color: " + p.labelSmall + "; }\n";
  css += "separator.app-divider { background-color: " +
         cssColor(p.dark ? AppColors::darkContainerColor : AppColors::lightContainerColor) +
         "; min-height: 1px; }\n";
  css += ".tab-bar { border-bottom: 0; }\n";
  css += ".tab-bar .tab-label { font-size: 14px; font-weight: 500; color: " + p.tabOther + "; }\n";
  css +=
      ".tab-bar .tab.selected { background-color: " + cssColor(ZelmarTheme::colorPrimary.withOpacity(0.18)) +
      "; border: 1px solid " + cssColor(ZelmarTheme::colorPrimary.withOpacity(0.4)) +
      "; border-radius: 20px; }\n";
  css += ".tab-bar .tab.selected .tab-label { color: " + primary + "; font-weight: 600; }\n";
  css += ".tab-bar .tab { background: none; border: 1px solid transparent; border-radius: 20px; }\n";
  css += ".bottom-navigation .selected { color: " + primary + "; font-size: " + px(s.text12()) + "; }\n";
  css += ".bottom-navigation .unselected { color: " + p.navUnselectedItem + "; font-size: " + px(s.text12()) +
         "; }\n";
  css += "spinner.themed, .primary-text { color: " + primary + "; }\n";
  css += ".app-field-label { font-weight: 500; }\n";
  return css;
}

}  // namespace

ThemeNotifier& ZelmarTheme::themeNotifier() {
  static ThemeNotifier notifier;
  return notifier;
}

void ZelmarTheme::buildThemes() {
  Palette light{false,
                "#FFFFFF",
                "#FFFFFF",
                "#9E9E9E",
                "#EEEEEE",
                "#FFFFFF",
                "#000000",
                "#F6F6F6",
                "#000000",
                "#71717A",
                cssColor(AppColors::titleLightMediumColor),
                "#9E9E9E",
                cssColor(AppColors::labelTextColor),
                "#000000",
                cssColor(AppColors::lightNavigationTheme)};
  Palette dark{true,
               "#000000",
               "#121212",
               "#FFFFFF",
               "#2A2C38",
               "#000000",
               "#FFFFFF",
               "#2A2C38",
               "#FFFFFF",
               "#FFFFFF",
               cssColor(AppColors::titleDarkMediumColor),
               "#FFFFFF",
               cssColor(AppColors::labelDarkTextColor),
               "#FFFFFF",
               cssColor(AppColors::darkNavigationTheme)};
  zelmarLightTheme = themeCss(light);
  zelmarDarkTheme = themeCss(dark);
}

void ZelmarTheme::setDynamicTheme(const std::optional<ThemeColors>& colors) {
  if (!colors) return;
  colorPrimary = _fromHex(colors->primary, colorPrimary);
  colorAccent = _fromHex(colors->secondary, colorAccent);
  colorPrimaryDark = _fromHex(colors->primary, colorPrimaryDark).withOpacity(0.8);
  buildThemes();
  themeNotifier().bump();
}

Color ZelmarTheme::_fromHex(const std::optional<std::string>& text, Color fallback) {
  if (!text || text->empty()) return fallback;
  std::string digits;
  for (char c : *text) {
    if (c != '#') digits += c;
  }
  if (digits.size() == 6) digits = "FF" + digits;
  std::optional<std::int64_t> value = parseHexInteger(digits);
  return value ? colorFromBits(*value) : fallback;
}

namespace {
const Glib::Quark& toggleListenerKey() {
  static const Glib::Quark key("till-theme-toggle");
  return key;
}
}  // namespace

bool ZelmarTheme::dispatch(Gtk::Widget& from) {
  for (Gtk::Widget* w = &from; w; w = w->get_parent()) {
    auto* answer =
        static_cast<std::function<bool()>*>(g_object_get_qdata(G_OBJECT(w->gobj()), toggleListenerKey()));
    if (answer && (*answer)()) return true;
  }
  return false;
}

void ZelmarTheme::listen(Gtk::Widget& at, std::function<bool()> answer) {
  g_object_set_qdata_full(G_OBJECT(at.gobj()), toggleListenerKey(),
                          new std::function<bool()>(std::move(answer)),
                          [](gpointer p) { delete static_cast<std::function<bool()>*>(p); });
}

void ZelmarTheme::resetForTests() {
  colorPrimary = Color{0xFFFF7043};
  colorAccent = Color{0xFF179E1F};
  colorPrimaryDark = Color{0xFFE65100};
  buildThemes();
}

Color AppColors::visibilityIconColor() {
  static const Color first = ZelmarTheme::colorPrimary;
  return first;
}

std::string cssColor(Color color) {
  return "rgba(" + std::to_string(color.red()) + "," + std::to_string(color.green()) + "," +
         std::to_string(color.blue()) + "," + shortestText(color.alpha() / 255.0) + ")";
}

bool isDark(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (const_cast<Gtk::Widget*>(w)->get_style_context()->has_class(kDarkClass)) return true;
  }
  return false;
}

ThemeStyle::ThemeStyle() : provider_(Gtk::CssProvider::create()) {
  provider_->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error& e) {
        consoleLine("Theme style sheet: " + std::string(e.what()));
      });
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

ThemeStyle::~ThemeStyle() {
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), provider_);
}

void ThemeStyle::apply(Gtk::Widget& root, bool dark) {
  if (ZelmarTheme::zelmarLightTheme.empty()) ZelmarTheme::buildThemes();
  provider_->load_from_data(dark ? ZelmarTheme::zelmarDarkTheme : ZelmarTheme::zelmarLightTheme);
  auto context = root.get_style_context();
  context->add_class("till-root");
  if (dark) {
    context->add_class(kDarkClass);
  } else {
    context->remove_class(kDarkClass);
  }
}

void styleWidget(Gtk::Widget& widget, const std::string& declarations) {
  static const Glib::Quark key("till-widget-style");
  auto context = widget.get_style_context();
  auto* old = static_cast<GtkCssProvider*>(g_object_get_qdata(G_OBJECT(widget.gobj()), key));
  if (old) gtk_style_context_remove_provider(context->gobj(), GTK_STYLE_PROVIDER(old));
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + declarations + " }");
  context->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_set_qdata_full(G_OBJECT(widget.gobj()), key, provider->gobj_copy(), g_object_unref);
}

}  // namespace till
