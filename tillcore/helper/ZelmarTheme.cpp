/*
 * Builds the light and dark theme sheets and the named colours the screens use, all from the brand
 * colours held in ZelmarTheme. setDynamicTheme takes new brand colours, has buildThemes compose
 * both sheets again and then bumps the notifier, which makes the listeners fetch the new values.
 * Each sheet joins one mode's colour definitions, the text sizes and a fixed set of rules. Colours
 * meant for text or icons mostly pass through readableOn, which shifts them towards black or white
 * until they stand out enough from their background.
 */
#include "helper/ZelmarTheme.h"

#include <algorithm>
#include <cmath>

#include "AppConstants/app_sizes.h"
#include "helper/palette_css.h"
#include "platform/console.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

std::string px(double size) { return shortestText(size) + "px"; }

// The Part's colours of one theme (before they are made readable).
struct Palette {
  // Tells the modes apart further on: modePaletteCss passes it to themePalette and picks the
  // drop-down arrow's colour by it.
  bool dark;
  Color surface, card, container, text, appBarForeground;
  Color tabSelected, tabOther, title, labelLarge, labelSmall, navUnselectedItem, fieldIcon;
};

// Blends two colours channel by channel: t = 0 gives from, t = 1 gives to. Alpha is not blended;
// the result is always opaque.
Color mix(Color from, Color to, double t) {
  auto channel = [t](std::uint8_t a, std::uint8_t b) {
    // Adding 0.5 before the cut to an integer rounds to the nearest value: 0 to 255 at t = 0.5
    // gives 127.5 + 0.5 = 128. The difference is computed as int, so going down from a to b works
    // too.
    return static_cast<std::uint32_t>(a + (b - a) * t + 0.5) & 0xFFu;
  };
  return Color{0xFF000000u | channel(from.red(), to.red()) << 16 | channel(from.green(), to.green()) << 8 |
               channel(from.blue(), to.blue())};
}

// Relative luminance: 0 for black, 1 for white. Each channel is first turned back from its sRGB
// coding into linear light, then weighted, with green counting most. Alpha is ignored, so a
// translucent colour is judged as if it were opaque.
double luminance(Color c) {
  auto linear = [](std::uint8_t v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Appends one GTK colour definition, which rules then use as @name. Name and colour go in
// unchecked, so the name must already be a valid CSS identifier.
void define(std::string& css, const char* name, Color color) {
  css += "@define-color ";
  css += name;
  css += " " + cssColor(color) + ";\n";
}

// The theme's own named colours for one mode, used by kThemeColours below. Text on the
// container colour reads on the surface and the card too: the container lies closest to the
// text colour in both themes. None of these names is one the screens' palette uses, so the
// theme keeps the colours it was loaded with until it is loaded again.
std::string modePaletteCss(const Palette& p) {
  const ThemePalette t = themePalette(p.dark);
  // Everything sent through this is measured against the container colour, whatever it is later
  // drawn on.
  auto readable = [&p](Color color) { return readableOn(color, p.container, kTextContrast); };
  const Color primary = ZelmarTheme::colorPrimary;
  std::string css;
  define(css, "page_surface", p.surface);
  define(css, "page_text", p.text);
  define(css, "card", t.card);
  define(css, "container", p.container);
  define(css, "app_bar_ink", p.appBarForeground);
  define(css, "title_ink", readable(p.title));
  define(css, "label_large_ink", readable(p.labelLarge));
  define(css, "label_small_ink", readable(p.labelSmall));
  define(css, "muted_ink", t.mutedText);
  // brand_text and brand_icon start from the same brand colour but are held to different
  // contrasts, kTextContrast and kIconContrast, so they can end up as different shades.
  define(css, "brand_text", t.primaryText);
  define(css, "brand_icon", t.primaryIcon);
  define(css, "tab_ink", readable(p.tabOther));
  // The 0.18 here and the one in the mix for tab_selected_ink belong together: that ink is checked
  // against this tint laid over the container. Change one and the other has to follow.
  define(css, "tab_tint", primary.withOpacity(0.18));
  define(css, "tab_outline", primary.withOpacity(0.4));
  // On the tinted pill the brand colour is moved a little further than on the bare surface.
  define(css, "tab_selected_ink",
         readableOn(primary, mix(p.container, primary.withAlpha(0xFF), 0.18), kTextContrast));
  define(css, "nav_unselected_ink", readable(p.navUnselectedItem));
  define(css, "field_outline", AppColors::textGreyColor);
  // The error border keeps this red as it is; only the message's text colour below is adjusted for
  // contrast.
  define(css, "field_error", Color{0xFFF44336});
  define(css, "field_error_text", readableOn(Color{0xFFD32F2F}, p.container, kTextContrast));
  define(css, "field_icon", t.icon);
  // The selection's background is brand_icon, so its ink is chosen for that colour and not for the
  // page.
  define(css, "selection_ink", inkOn(t.primaryIcon));
  define(css, "password_eye", readableOn(AppColors::visibilityIconColor(), p.container, kIconContrast));
  // The drop-down arrow: white in the dark theme, black at 87 % in the light one.
  define(css, "drop_down_arrow", p.dark ? Color{0xFFFFFFFF} : Color{0xDE000000});
  return css;
}

// The theme's rules, in both modes.
constexpr const char* kThemeColours = R"css(* { font-family: Montserrat; }
.till-root, .till-root stack, .till-page { background-color: @page_surface; color: @page_text; }
.app-bar { background-color: @page_surface; color: @app_bar_ink; }
.app-bar button, .app-bar image { color: @app_bar_ink; }
.app-bar .app-bar-title { font-weight: 500; color: @app_bar_ink; }
.title-large { color: @title_ink; }
.title-medium { color: @title_ink; }
.title-small { font-weight: 400; color: @title_ink; }
.label-large { font-weight: 700; color: @label_large_ink; }
.label-medium { font-weight: 400; color: @label_small_ink; }
.label-small { font-weight: 400; color: @label_small_ink; }
.muted-text, .field-hint { color: @muted_ink; }
.primary-link { color: @brand_text; }
separator.app-divider { background-color: @container; min-height: 1px; }
.tab-bar { border-bottom: 0; }
.tab-bar .tab-label { font-weight: 500; color: @tab_ink; }
.tab-bar .tab.selected { background-color: @tab_tint; border: 1px solid @tab_outline; border-radius: 20px; }
.tab-bar .tab.selected .tab-label { color: @tab_selected_ink; font-weight: 600; }
.tab-bar .tab { background: none; border: 1px solid transparent; border-radius: 20px; }
.bottom-navigation .selected { color: @brand_text; }
.bottom-navigation .unselected { color: @nav_unselected_ink; }
spinner.themed { color: @brand_icon; }
.primary-text { color: @brand_text; }
.app-field-label { font-weight: 500; }
/* The keyboard focus: a ring in the button's own ink (it reads on the button, which the brand
   colour would not on a brand-coloured button) that follows its corners. */
.till-root button:focus { outline-color: currentColor; outline-style: solid; outline-width: 2px; outline-offset: -4px; -gtk-outline-radius: 6px; }
.loader-card { background-color: @card; border-radius: 12px; box-shadow: 0 2px 8px rgba(0,0,0,0.25); padding: 12px; }
.loader-card label { color: @page_text; }
/* The field draws its own rounded outline and focus ring; the editor inside draws nothing but
   its text, so GTK's square box never shows. */
.app-field { border: 1px solid @field_outline; border-radius: 10px; background-color: transparent; }
.app-field.dense { padding: 4px 8px; }
.app-field.loose { padding: 10px 12px; }
.app-field.filled { background-color: @container; }
.app-field.borderless { border-color: transparent; }
.app-field.focused { border-color: @brand_icon; box-shadow: inset 0 0 0 1px @brand_icon; }
.app-field.error { border-color: @field_error; box-shadow: inset 0 0 0 0.5px @field_error; }
.app-field entry, .app-field scrolledwindow, .app-field textview, .app-field textview text { background-color: transparent; background-image: none; border: none; box-shadow: none; outline: none; color: @page_text; caret-color: @page_text; }
.app-field entry { min-height: 30px; padding: 0 4px; }
.app-field entry selection, .app-field textview text selection { background-color: @brand_icon; color: @selection_ink; }
.app-field image { color: @field_icon; }
.app-field button.password-eye { padding: 0 4px; margin: 0; min-height: 0; min-width: 0; border: none; background: none; box-shadow: none; }
.app-field button.password-eye image { color: @password_eye; }
.app-drop-down button { background-image: none; box-shadow: none; border-radius: 8px; color: @page_text; }
.app-drop-down.filled button { background-color: @container; border-color: @container; }
.app-drop-down arrow { color: @drop_down_arrow; }
.app-drop-down button:focus { box-shadow: inset 0 0 0 2px @brand_icon; }
.app-field-error { color: @field_error_text; font-size: 12px; }
)css";

// The text sizes, which follow the window's height at the first start. They come before the
// colour rules, as they did when both were one sheet: the field error's own size wins.
std::string typeScaleCss() {
  const AppSizes& s = AppSizes::size();
  std::string css;
  css += ".app-bar .app-bar-title { font-size: " + px(s.text16()) + "; }\n";
  css += ".title-large { font-size: " + px(s.text16()) + "; }\n";
  css += ".title-medium { font-size: " + px(s.text14()) + "; }\n";
  css += ".title-small { font-size: " + px(s.text12()) + "; }\n";
  // Two pixels above body-medium: a text14 of 14 gives 16.
  css += ".body-large { font-size: " + px(s.text14() + 2) + "; }\n";
  css += ".body-medium { font-size: " + px(s.text14()) + "; }\n";
  css += ".body-small { font-size: " + px(s.text12()) + "; }\n";
  css += ".label-large { font-size: " + px(s.text16()) + "; }\n";
  css += ".label-medium { font-size: " + px(s.text14()) + "; }\n";
  css += ".label-small { font-size: " + px(s.text12()) + "; }\n";
  css += ".tab-bar .tab-label { font-size: 14px; }\n";
  css +=
      ".bottom-navigation .selected, .bottom-navigation .unselected { font-size: " + px(s.text12()) + "; }\n";
  return css;
}

// Only the colour definitions depend on the mode. Sizes and rules are the same text in both
// sheets, so a rule that has to differ by mode needs a named colour defined in modePaletteCss.
std::string themeCss(const Palette& p) { return modePaletteCss(p) + typeScaleCss() + kThemeColours; }

Palette lightPalette() {
  // The values are matched to Palette's fields by position. Nearly all of them are Colors, so two
  // in the wrong order still compile; a new field needs its value at the same place here and in
  // darkPalette.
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

// Created on the first call and the same object ever after, so listeners can connect at any time.
// The screens' style sheet reloads on its signal.
ThemeNotifier& ZelmarTheme::themeNotifier() {
  static ThemeNotifier notifier;
  return notifier;
}

// Composes both sheets from the brand colours as they are now. It only stores the strings and
// signals nobody, so whoever changes a brand colour has to call it and then bump the notifier.
void ZelmarTheme::buildThemes() {
  zelmarLightTheme = themeCss(lightPalette());
  zelmarDarkTheme = themeCss(darkPalette());
}

// One mode's colours as the screens use them. The first four are taken over as they are; muted
// text, icon and the two brand shades are adjusted against the container. The brand colour is read
// on each call, so a result kept from before a theme change is out of date.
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

// Picks white or black, whichever contrasts more, and white on a tie. For the orange FF7043 white
// reaches about 2.7 and black about 7.7, so the answer is black. The better of the two is at least
// about 4.58 on any background, because their ratios multiply to 21.
Color inkOn(Color background) {
  return contrastRatio(Color{0xFFFFFFFF}, background) >= contrastRatio(Color{0xFF000000}, background)
             ? Color{0xFFFFFFFF}
             : Color{0xFF000000};
}

// Unlike readableOn it does not shift the colour step by step: the ink is either kept unchanged or
// replaced outright by black or white.
Color readableInk(Color ink, Color background) {
  return contrastRatio(ink, background) >= kTextContrast ? ink : inkOn(background);
}

double contrastRatio(Color a, Color b) {
  double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. The result runs
  // from 1 for equal luminance to 21 for black on white, and the 0.05 keeps the divisor above zero
  // for black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns the colour itself, made opaque, when it already reaches the ratio; otherwise the first
// shade on the way to black or white that does, which keeps it as near the original as the steps
// allow.
Color readableOn(Color color, Color background, double ratio) {
  Color opaque = color.withAlpha(0xFF);
  if (contrastRatio(opaque, background) >= ratio) return opaque;
  Color target = inkOn(background);
  for (int step = 1; step <= 50; ++step) {
    // Each step goes 2 % further. On white the target is black, so FF7043 (255, 112, 67) becomes
    // (250, 110, 66) at step 1. Step 50 is the target itself.
    Color moved = mix(opaque, target, step / 50.0);
    if (contrastRatio(moved, background) >= ratio) return moved;
  }
  // Reached only when even pure black or white stays below the ratio; it is then the best that
  // background allows.
  return target;
}

void ZelmarTheme::setDynamicTheme(const std::optional<ThemeColors>& colors) {
  if (!colors) return;
  // A value that is missing or cannot be read falls back to the current colour, so a partly filled
  // theme changes only what it names.
  const Color primary = _fromHex(colors->primary, colorPrimary);
  const Color accent = _fromHex(colors->secondary, colorAccent);
  // The dark shade is read from the theme's primary too, so that one value sets two of the three
  // colours.
  const Color primaryDark = _fromHex(colors->primary, colorPrimaryDark).withOpacity(0.8);
  // Each sync brings the colours again: the same ones restyle nothing (a new theme restyles
  // every widget of the window).
  if (primary == colorPrimary && accent == colorAccent && primaryDark == colorPrimaryDark) return;
  // The order matters: buildThemes reads these colours, and the listeners called by bump read both
  // the colours and the finished sheets.
  colorPrimary = primary;
  colorAccent = accent;
  colorPrimaryDark = primaryDark;
  buildThemes();
  themeNotifier().bump();
}

Color ZelmarTheme::_fromHex(const std::optional<std::string>& text, Color fallback) {
  if (!text || text->empty()) return fallback;
  std::string digits;
  for (char c : *text) {
    // Drops every #, wherever it stands.
    if (c != '#') digits += c;
  }
  // Six digits carry no alpha, so full opacity is put in front: "#FF7043" becomes "FFFF7043".
  // Eight digits are read with their own alpha first, and other lengths go to the parser as they
  // are.
  if (digits.size() == 6) digits = "FF" + digits;
  std::optional<std::int64_t> value = parseHexInteger(digits);
  return value ? colorFromBits(*value) : fallback;
}

// Puts back fixed brand colours and rebuilds both sheets, but does not bump the notifier, so
// listeners are not told.
void ZelmarTheme::resetForTests() {
  colorPrimary = Color{0xFFFF7043};
  colorAccent = Color{0xFF179E1F};
  colorPrimaryDark = Color{0xFFE65100};
  buildThemes();
}

Color AppColors::visibilityIconColor() {
  // Set once, from the brand colour at the time of the first call. Later calls of setDynamicTheme
  // do not change it, so the password eye keeps that colour while the rest of the theme moves on.
  static const Color first = ZelmarTheme::colorPrimary;
  return first;
}

// Light and dark colours go into the same text under different names, so it does not depend on the
// mode in use: a screen's rule picks @light_card or, under .dark, @dark_card.
std::string paletteCss() {
  constexpr Color white{0xFFFFFFFF};
  std::string css;
  define(css, "white", white);
  define(css, "black", AppColors::colorBlack);
  define(css, "success", AppColors::success);
  define(css, "error", AppColors::error);
  define(css, "warning", AppColors::warning);
  define(css, "color_red", AppColors::colorRed);
  define(css, "text_grey", AppColors::textGreyColor);
  const Color primary = ZelmarTheme::colorPrimary;
  define(css, "primary", primary);
  // The stronger of black and white on the brand colour, while on_primary below stays white as
  // long as white reaches kTextContrast.
  define(css, "primary_ink", inkOn(primary));
  // The design's white on the brand colour, black where white would not read.
  define(css, "on_primary", readableInk(white, primary.withAlpha(0xFF)));
  for (bool dark : {false, true}) {
    const ThemePalette t = themePalette(dark);
    const std::string mode = dark ? "dark_" : "light_";
    // Puts the mode in front of the name: "dark_" and "card" give dark_card. define copies the
    // text, so the temporary string may end with the call.
    auto named = [&](const char* name, Color color) { define(css, (mode + name).c_str(), color); };
    named("surface", t.surface);
    named("card", t.card);
    named("container", t.container);
    named("text", t.text);
    named("muted_text", t.mutedText);
    named("icon", t.icon);
    named("primary_text", t.primaryText);
    named("primary_icon", t.primaryIcon);
    // Grey text is measured on the container, error text and the strong brand shade on the card;
    // each is meant to read on the background it was measured against.
    named("grey_text", readableOn(AppColors::textGreyColor, t.container, kTextContrast));
    named("error_text", readableOn(AppColors::error, t.card, kTextContrast));
    // Bolder than text needs: the chosen payment gateway's name on a card.
    named("primary_strong", readableOn(primary, t.card, 5.5));
  }
  define(css, "light_container_faint", AppColors::lightContainerColor.withOpacity(0.5));
  // The screens' own colours.
  const struct {
    const char* name;
    Color color;
  } own[] = {
      {"quiet_text_light", Color{0xFF616161}},
      {"quiet_text_dark", Color{0xFFBDBDBD}},
      {"hint_on_white", Color{0xFF595959}},
      {"old_price_light", Color{0xFF6B6B6B}},
      {"old_price_dark", Color{0xFFA8A8A8}},
      {"outline_light", Color{0xFFE5E7EB}},
      {"outline_dark", Color{0xFF3A3A3A}},
      {"chip_outline_light", Color{0xFFD1D5DB}},
      {"chip_outline_dark", Color{0xFF4B5563}},
      {"tint_light", Color{0xFFF3F4F6}},
      {"arrow_ink_light", Color{0xFF374151}},
      {"picture_box_light", Color{0xFFEEEEEE}},
      {"pages_background_light", Color{0xFFE0E0E0}},
      {"pages_background_dark", Color{0xFF2A2A2A}},
      {"add_green", Color{0xFF15803D}},
      {"remove_text_light", Color{0xFFC62410}},
      {"remove_text_dark", Color{0xFFFF7A66}},
      // The payment kinds' accents, and their text on the light and on the dark card.
      {"amber_accent", Color{0xFFF59E0B}},
      {"amber_text_light", Color{0xFFB45309}},
      {"amber_text_dark", Color{0xFFF59E0B}},
      {"blue_accent", Color{0xFF3B82F6}},
      {"blue_text_light", Color{0xFF1D4ED8}},
      {"blue_text_dark", Color{0xFF93C5FD}},
      {"green_accent", Color{0xFF10B981}},
      {"green_text_light", Color{0xFF047857}},
      {"green_text_dark", Color{0xFF10B981}},
      {"indigo_accent", Color{0xFF6366F1}},
      {"indigo_text_light", Color{0xFF4338CA}},
      {"indigo_text_dark", Color{0xFFA5B4FC}},
  };
  // These fixed colours are written out as they stand, without readableOn and without regard to
  // the brand colour, so the contrast of a new entry has to be checked by hand.
  for (const auto& [name, color] : own) define(css, name, color);
  return css;
}

// Writes the colour channels as 0 to 255 and alpha as a fraction: an alpha byte of 0xDE is 222 /
// 255, about 0.87.
std::string cssColor(Color color) {
  return "rgba(" + std::to_string(color.red()) + "," + std::to_string(color.green()) + "," +
         std::to_string(color.blue()) + "," + shortestText(color.alpha() / 255.0) + ")";
}

}  // namespace till
