#include "helper/ZelmarTheme.h"

#include <algorithm>
#include <cmath>

#include "AppConstants/app_sizes.h"
#include "platform/console.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

std::string px(double size) { return shortestText(size) + "px"; }

// The Part's colours of one theme (before they are made readable).
struct Palette {
  bool dark;
  Color surface, card, container, text, appBarForeground;
  Color tabSelected, tabOther, title, labelLarge, labelSmall, navUnselectedItem, fieldIcon;
};

Color mix(Color from, Color to, double t) {
  auto channel = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint32_t>(a + (b - a) * t + 0.5) & 0xFFu;
  };
  return Color{0xFF000000u | channel(from.red(), to.red()) << 16 | channel(from.green(), to.green()) << 8 |
               channel(from.blue(), to.blue())};
}

double luminance(Color c) {
  auto linear = [](std::uint8_t v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Text on the container colour reads on the surface and the card too: the container lies
// closest to the text colour in both themes.
std::string readable(Color color, const Palette& p, double ratio = kTextContrast) {
  return cssColor(readableOn(color, p.container, ratio));
}

std::string fieldCss(const Palette& p, const ThemePalette& t) {
  std::string text = cssColor(t.text);
  std::string ring = cssColor(t.primaryIcon);
  std::string css;
  // The field draws its own rounded outline and focus ring; the editor inside draws nothing
  // but its text, so GTK's square box never shows.
  css += ".app-field { border: 1px solid " + cssColor(Color{0xFF9E9E9E}) +
         "; border-radius: 10px; background-color: transparent; }\n";
  css += ".app-field.dense { padding: 4px 8px; }\n";
  css += ".app-field.loose { padding: 10px 12px; }\n";
  css += ".app-field.filled { background-color: " + cssColor(p.container) + "; }\n";
  css += ".app-field.borderless { border-color: transparent; }\n";
  css += ".app-field.focused { border-color: " + ring + "; box-shadow: inset 0 0 0 1px " + ring + "; }\n";
  css += ".app-field.error { border-color: " + cssColor(Color{0xFFF44336}) +
         "; box-shadow: inset 0 0 0 0.5px " + cssColor(Color{0xFFF44336}) + "; }\n";
  css +=
      ".app-field entry, .app-field scrolledwindow, .app-field textview, .app-field textview text { "
      "background-color: transparent; background-image: none; border: none; box-shadow: none; outline: none; "
      "color: " +
      text + "; caret-color: " + text + "; }\n";
  css += ".app-field entry { min-height: 30px; padding: 0 4px; }\n";
  css += ".app-field entry selection, .app-field textview text selection { background-color: " + ring +
         "; color: " + cssColor(inkOn(t.primaryIcon)) + "; }\n";
  css += ".app-field image { color: " + cssColor(t.icon) + "; }\n";
  css +=
      ".app-field button.password-eye { padding: 0 4px; margin: 0; min-height: 0; min-width: 0; border: "
      "none; "
      "background: none; box-shadow: none; }\n";
  css += ".app-field button.password-eye image { color: " +
         cssColor(readableOn(AppColors::visibilityIconColor(), p.container, kIconContrast)) + "; }\n";
  css +=
      ".app-drop-down button { background-image: none; box-shadow: none; border-radius: 8px; color: " + text +
      "; }\n";
  css += ".app-drop-down.filled button { background-color: " + cssColor(p.container) +
         "; border-color: " + cssColor(p.container) + "; }\n";
  // The arrow: white in the dark theme, black at 87 % in the light one.
  css +=
      ".app-drop-down arrow { color: " + cssColor(p.dark ? Color{0xFFFFFFFF} : Color{0xDE000000}) + "; }\n";
  css += ".app-drop-down button:focus { box-shadow: inset 0 0 0 2px " + ring + "; }\n";
  css += ".app-field-error { color: " + cssColor(readableOn(Color{0xFFD32F2F}, p.container, kTextContrast)) +
         "; font-size: 12px; }\n";
  return css;
}

std::string themeCss(const Palette& p) {
  const ThemePalette t = themePalette(p.dark);
  const std::string primaryText = cssColor(t.primaryText);
  const AppSizes& s = AppSizes::size();
  std::string css;
  css += "* { font-family: Montserrat; }\n";
  css += ".till-root, .till-root stack, .till-page { background-color: " + cssColor(p.surface) +
         "; color: " + cssColor(p.text) + "; }\n";
  css += ".app-bar { background-color: " + cssColor(p.surface) + "; color: " + cssColor(p.appBarForeground) +
         "; }\n";
  css += ".app-bar button, .app-bar image { color: " + cssColor(p.appBarForeground) + "; }\n";
  css += ".app-bar .app-bar-title { font-size: " + px(s.text16()) +
         "; font-weight: 500; color: " + cssColor(p.appBarForeground) + "; }\n";
  css += ".title-large { font-size: " + px(s.text16()) + "; color: " + readable(p.title, p) + "; }\n";
  css += ".title-medium { font-size: " + px(s.text14()) + "; color: " + readable(p.title, p) + "; }\n";
  css += ".title-small { font-size: " + px(s.text12()) +
         "; font-weight: 400; color: " + readable(p.title, p) + "; }\n";
  css += ".body-large { font-size: " + px(s.text14() + 2) + "; }\n";
  css += ".body-medium { font-size: " + px(s.text14()) + "; }\n";
  css += ".body-small { font-size: " + px(s.text12()) + "; }\n";
  css += ".label-large { font-size: " + px(s.text16()) +
         "; font-weight: 700; color: " + readable(p.labelLarge, p) + "; }\n";
  css += ".label-medium { font-size: " + px(s.text14()) +
         "; font-weight: 400; color: " + readable(p.labelSmall, p) + "; }\n";
  css += ".label-small { font-size: " + px(s.text12()) +
         "; font-weight: 400; color: " + readable(p.labelSmall, p) + "; }\n";
  css += ".muted-text, .field-hint { color: " + cssColor(t.mutedText) + "; }\n";
  css += ".primary-link { color: " + primaryText + "; }\n";
  css += "separator.app-divider { background-color: " +
         cssColor(p.dark ? AppColors::darkContainerColor : AppColors::lightContainerColor) +
         "; min-height: 1px; }\n";
  css += ".tab-bar { border-bottom: 0; }\n";
  css +=
      ".tab-bar .tab-label { font-size: 14px; font-weight: 500; color: " + readable(p.tabOther, p) + "; }\n";
  css +=
      ".tab-bar .tab.selected { background-color: " + cssColor(ZelmarTheme::colorPrimary.withOpacity(0.18)) +
      "; border: 1px solid " + cssColor(ZelmarTheme::colorPrimary.withOpacity(0.4)) +
      "; border-radius: 20px; }\n";
  // On the tinted pill the brand colour is moved a little further than on the bare surface.
  css +=
      ".tab-bar .tab.selected .tab-label { color: " +
      cssColor(readableOn(ZelmarTheme::colorPrimary,
                          mix(p.container, ZelmarTheme::colorPrimary.withAlpha(0xFF), 0.18), kTextContrast)) +
      "; font-weight: 600; }\n";
  css += ".tab-bar .tab { background: none; border: 1px solid transparent; border-radius: 20px; }\n";
  css += ".bottom-navigation .selected { color: " + primaryText + "; font-size: " + px(s.text12()) + "; }\n";
  css += ".bottom-navigation .unselected { color: " + readable(p.navUnselectedItem, p) +
         "; font-size: " + px(s.text12()) + "; }\n";
  css += "spinner.themed { color: " + cssColor(t.primaryIcon) + "; }\n";
  css += ".primary-text { color: " + primaryText + "; }\n";
  css += ".app-field-label { font-weight: 500; }\n";
  // The keyboard focus: a ring in the button's own ink (it reads on the button, which the
  // brand colour would not on a brand-coloured button) that follows its corners.
  css +=
      ".till-root button:focus { outline-color: currentColor; outline-style: solid; outline-width: 2px; "
      "outline-offset: -4px; -gtk-outline-radius: 6px; }\n";
  css += ".loader-card { background-color: " + cssColor(t.card) +
         "; border-radius: 12px; box-shadow: 0 2px 8px rgba(0,0,0,0.25); padding: 12px; }\n";
  css += ".loader-card label { color: " + cssColor(t.text) + "; }\n";
  css += fieldCss(p, t);
  return css;
}

Palette lightPalette() {
  return {false,
          Color{0xFFFFFFFF},
          Color{0xFFFFFFFF},
          AppColors::lightContainerColor,
          Color{0xFF000000},
          Color{0xFF000000},
          Color{0xFF000000},
          AppColors::titleLightMediumColor,
          AppColors::titleLightMediumColor,
          AppColors::textGreyColor,
          AppColors::labelTextColor,
          AppColors::lightNavigationTheme,
          AppColors::lightNavigationTheme};
}

// One dark for the whole page: the app bar's black.
Palette darkPalette() {
  return {true,
          Color{0xFF000000},
          Color{0xFF1E1E1E},
          AppColors::darkContainerColor,
          Color{0xFFFFFFFF},
          Color{0xFFFFFFFF},
          Color{0xFFFFFFFF},
          Color{0xFFFFFFFF},
          AppColors::titleDarkMediumColor,
          Color{0xFFFFFFFF},
          AppColors::labelDarkTextColor,
          AppColors::darkNavigationTheme,
          AppColors::darkNavigationTheme};
}

}  // namespace

ThemeNotifier& ZelmarTheme::themeNotifier() {
  static ThemeNotifier notifier;
  return notifier;
}

void ZelmarTheme::buildThemes() {
  zelmarLightTheme = themeCss(lightPalette());
  zelmarDarkTheme = themeCss(darkPalette());
}

ThemePalette themePalette(bool dark) {
  Palette p = dark ? darkPalette() : lightPalette();
  Color primary = ZelmarTheme::colorPrimary.withAlpha(0xFF);
  return ThemePalette{p.surface,
                      p.card,
                      p.container,
                      p.text,
                      readableOn(p.labelSmall, p.container, kTextContrast),
                      readableOn(p.fieldIcon, p.container, kIconContrast),
                      readableOn(primary, p.container, kTextContrast),
                      readableOn(primary, p.container, kIconContrast)};
}

Color inkOn(Color background) {
  return contrastRatio(Color{0xFFFFFFFF}, background) >= contrastRatio(Color{0xFF000000}, background)
             ? Color{0xFFFFFFFF}
             : Color{0xFF000000};
}

Color readableInk(Color ink, Color background) {
  return contrastRatio(ink, background) >= kTextContrast ? ink : inkOn(background);
}

double contrastRatio(Color a, Color b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color readableOn(Color color, Color background, double ratio) {
  Color opaque = color.withAlpha(0xFF);
  if (contrastRatio(opaque, background) >= ratio) return opaque;
  Color target = inkOn(background);
  for (int step = 1; step <= 50; ++step) {
    Color moved = mix(opaque, target, step / 50.0);
    if (contrastRatio(moved, background) >= ratio) return moved;
  }
  return target;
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
