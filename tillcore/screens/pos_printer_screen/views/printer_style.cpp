/*
 * Supplies the style sheet and the layout helpers of the printer pages. The sheet is put together
 * from rules that hold for both themes, followed by one block of colours for the light theme and
 * one for the dark. setUpPrinterPage() registers it and packs the app bar, so it has to run before
 * the caller packs the body from printerPageBody().
 */
#include "screens/pos_printer_screen/views/printer_style.h"

#include <string>

#include "AppConstants/app_colors.h"
#include "app_widgets/bars.h"
#include "app_widgets/screen_style.h"
#include "helper/ZelmarTheme.h"

namespace till {
namespace {

constexpr Color kOrange{0xFFFF9800};

// The rules of one theme; dark ones start with ".dark ".
std::string themeRules(bool dark) {
  const ThemePalette p = themePalette(dark);
  // In a comma-separated selector list the prefix counts only for the selector it stands before,
  // so it is repeated for each one: the first dark rule begins ".dark .printer-box.connected,
  // .dark .printer-card". With one prefix missing, the dark colour would reach the light theme
  // too.
  const std::string at = dark ? ".dark " : "";
  // The colours are fitted to this theme's surface, so light and dark may end up with different
  // shades. Green and red are used for text and take the text contrast; orange colours only an
  // icon and a border and takes the icon contrast.
  const Color green = readableOn(AppColors::colorGreen, p.surface, kTextContrast);
  const Color orange = readableOn(kOrange, p.surface, kIconContrast);
  const Color red = readableOn(AppColors::colorRed, p.surface, kTextContrast);
  std::string css;
  css += at + ".printer-box.connected, " + at + ".printer-card { border-color: " + cssColor(green) + "; }\n";
  css += at + ".printer-box.not-connected { border-color: " + cssColor(orange) + "; }\n";
  css += at + ".printer-connected-icon, " + at + ".printer-green { color: " + cssColor(green) + "; }\n";
  css += at + ".printer-missing-icon { color: " + cssColor(orange) + "; }\n";
  css += at + ".printer-badge { color: " + cssColor(green) + "; border-color: " + cssColor(green) + "; }\n";
  css += at + ".printer-disconnect { color: " + cssColor(red) + "; }\n";
  css += at + ".printer-outlined { color: " + cssColor(p.primaryText) +
         "; border-color: " + cssColor(p.primaryIcon) + "; }\n";
  css += at + ".printer-connect { color: " + cssColor(p.primaryText) + "; }\n";
  css += at + ".printer-device-icon { color: " + cssColor(p.primaryIcon) + "; }\n";
  css += at + ".printer-muted { color: " + cssColor(p.mutedText) + "; }\n";
  css += at + ".printer-divider { background-color: " + cssColor(p.container) + "; }\n";
  return css;
}

// Widths, radii and fonts stand here once, while colours come from themeRules(). A new framed
// class needs both parts: its border style here and its border colour there.
std::string printerCss() {
  std::string css;
  css += ".printer-heading, .printer-section { font-weight: 600; }\n";
  css +=
      ".printer-box, .printer-card { border-width: 1.5px; border-style: solid; border-radius: 10px; "
      "background: none; }\n";
  css +=
      ".printer-outlined { background: none; box-shadow: none; border-width: 1px; border-style: solid; "
      "border-radius: 8px; padding: 8px 12px; }\n";
  css +=
      ".printer-badge { border-width: 1px; border-style: solid; border-radius: 12px; padding: 2px 10px; "
      "font-weight: 600; }\n";
  css +=
      ".printer-disconnect, .printer-connect { background: none; border: none; box-shadow: none; "
      "font-weight: 600; }\n";
  css += ".printer-device-name { font-weight: 700; }\n";
  css += ".printer-small { font-size: 12px; }\n";
  css += ".printer-divider { min-height: 1px; }\n";
  css += themeRules(false);
  css += themeRules(true);
  return css;
}

}  // namespace

void addPrinterCss() { addScreenCss("printer", printerCss); }

// The bar is packed at the start of the page, so it stays on top only if nothing was packed before
// this call.
void setUpPrinterPage(Gtk::Box& page, const std::string& name, const std::string& title) {
  page.set_name(name);
  addClass(page, "till-page");
  addPrinterCss();
  page.pack_start(*commonAppBar(title, page), false, false);
}

// The returned box is managed and has no parent yet; it is the caller's task to pack it into the
// page.
Gtk::Box* printerPageBody(int spacing) {
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  body->set_margin_start(16);
  body->set_margin_end(16);
  body->set_margin_top(16);
  body->set_margin_bottom(16);
  return body;
}

void insetInFrame(Gtk::Widget& content) {
  content.set_margin_start(12);
  content.set_margin_end(12);
  content.set_margin_top(12);
  content.set_margin_bottom(12);
}

}  // namespace till
