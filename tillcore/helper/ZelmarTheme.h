#pragma once
// The light and dark themes, built from a few colours the store's server may override, and
// the text sizes of AppSizes. A theme here is a GTK style sheet text; the app root loads the
// one of its mode (helper/theme_style.h) and reloads it whenever themeNotifier moves. This
// part needs no toolkit, so controllers may apply the server's colours.

#include <sigc++/sigc++.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AppConstants/app_colors.h"
#include "Models/configuration_model/configuration_model.h"

namespace Gtk {
class Widget;
}

namespace till {

// An integer that tells its listeners when it changes.
class ThemeNotifier {
 public:
  int value() const { return value_; }
  void bump() {
    ++value_;
    changed_.emit();
  }
  sigc::signal<void()>& signalChanged() { return changed_; }

 private:
  int value_ = 0;
  sigc::signal<void()> changed_;
};

class ZelmarTheme {
 public:
  // Changed by the server's colours.
  static inline Color colorPrimary{0xFFFF7043};
  static inline Color colorAccent{0xFF179E1F};
  static inline Color colorPrimaryDark{0xFFE65100};
  // Fixed.
  static constexpr Color darkAppBarColors{0xFFFFFFFF};
  static constexpr Color actionBarItemColor{0xFFFFFFFF};
  static constexpr Color backgroundColor{0xFFFFFFFF};
  static constexpr Color backgroundColorLight{0xFFFFFFFF};
  static constexpr Color lightAppBarColors{0xFF000000};
  static constexpr Color textColor{0xFF000000};
  static constexpr Color appBarColor{0x3DFFFFFF};

  // The two style sheets, rebuilt by buildThemes.
  static inline std::string zelmarLightTheme;
  static inline std::string zelmarDarkTheme;

  static ThemeNotifier& themeNotifier();

  static void buildThemes();
  // Applies the server's colours ("#1E88E5", "80FF0000"): none changes nothing; an absent or
  // unreadable colour keeps the one in force; primary_light changes nothing. Rebuilds both
  // themes and bumps the notifier.
  static void setDynamicTheme(const std::optional<ThemeColors>& colors);

  // Tolerant reading of a server colour: "#" removed, six digits made opaque, the low 32 bits
  // of the number; the fallback for an absent, empty or unreadable text.
  static Color _fromHex(const std::optional<std::string>& text, Color fallback);

  // The ZelmarTheme notification: a view asks the app root above it to switch between light
  // and dark. It travels up from the widget to the nearest listener that handles it; true
  // when one did. (Defined with the widgets, in theme_style.cpp.)
  static bool dispatch(Gtk::Widget& from);
  // Makes the widget answer the notification for everything inside it (the app root does);
  // the answer returns whether it handled it. Replaces an earlier listener of the widget.
  static void listen(Gtk::Widget& at, std::function<bool()> answer);

  // Back to the built-in colours (tests).
  static void resetForTests();
};

// "rgba(255,112,67,1)" for a style sheet.
std::string cssColor(Color color);

// Contrast between two opaque colours by their relative luminance, 1 to 21.
double contrastRatio(Color a, Color b);
// The colour moved towards black or white (whichever the background allows) by as little as
// gives it at least the ratio against the background; the colour itself when it already
// reads. A brand colour given by the server keeps its hue.
Color readableOn(Color color, Color background, double ratio);

// White or black, whichever reads better on the background.
Color inkOn(Color background);
// The ink a design gives for text on a background, or white or black when it would not read
// (white on a light brand colour).
Color readableInk(Color ink, Color background);

// Text at least 4.5:1 against what lies behind it; icons, outlines and large text 3:1.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kIconContrast = 3.0;

// The colours of one theme, layer by layer: every page has one surface (app bar, body and tab
// bar alike), cards and dialogs lie on it, filled fields and tiles on either.
struct ThemePalette {
  Color surface, card, container;
  Color text;         // on any layer
  Color mutedText;    // subtitles, hints and secondary labels, readable on the container too
  Color icon;         // field icons and flat buttons
  Color primaryText;  // the brand colour as text (links, the selected tab), readable on every layer
  Color primaryIcon;  // the brand colour as an icon or focus ring
};
// The palette for the colours in force now.
ThemePalette themePalette(bool dark);

}  // namespace till
