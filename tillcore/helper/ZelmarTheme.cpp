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

}  // namespace till
