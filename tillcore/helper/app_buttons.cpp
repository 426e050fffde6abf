/*
 * Builds the app's buttons and the quantity counter as managed GTK widgets, which belong to the
 * container they are added to. Colours are resolved while building and written into a style text
 * for the widget, so a later change of theme colours needs the widget built again. Click actions
 * are moved into their handlers and run through safeCall, and an empty action is skipped.
 * BottomPairButtons puts together two buttons from appElevatedButton.
 */
#include "helper/app_buttons.h"

#include "AppConstants/app_sizes.h"
#include "platform/decimal_text.h"

namespace till {

// Gives the first choice of ink only: black on white or on the light container colour, white
// otherwise and when no background was given. The caller passes it through readableInk.
Color elevatedButtonTextColor(std::optional<Color> background) {
  if (background && (*background == Color{0xFFFFFFFF} || *background == AppColors::lightContainerColor)) {
    return AppColors::colorBlack;
  }
  return Color{0xFFFFFFFF};
}

Gtk::Button* appElevatedButton(std::function<void()> action, const std::string& text,
                               ElevatedButtonOptions options) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  Color background = options.backgroundColor.value_or(ZelmarTheme::colorPrimary);
  double size = options.textSize.value_or(AppSizes::size().text15());
  // The theme's button image would cover the background colour, and its minimum height could
  // exceed options.height, so both are reset. White on the built-in primary FF7043 has a contrast
  // of only about 2.7, which is why the ink is checked against the background actually used.
  styleWidget(*button,
              "background-image: none; background-color: " + cssColor(background) + "; color: " +
                  cssColor(readableInk(elevatedButtonTextColor(options.backgroundColor), background)) +
                  "; border-radius: " + shortestText(options.borderRadius) +
                  "px; font-weight: 400; font-size: " + shortestText(size) + "px; min-height: 0;");
  // A width of -1 leaves the natural width to GTK, and the button then expands to fill its row. A
  // given width, say 120, is a minimum and turns expansion off.
  button->set_size_request(options.width.value_or(-1), options.height);
  button->set_hexpand(!options.width.has_value());
  button->signal_clicked().connect([action = std::move(action)] {
    safeCall("Button", [&] {
      if (action) action();
    });
  });
  return button;
}

// An icon has no text to read out, so spoken becomes the accessible name. No click handler is
// connected here; that is left to the caller.
Gtk::Button* iconButton(const std::string& name, const char* icon, const std::string& spoken,
                        Gtk::IconSize size) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  setAccessibleName(*button, spoken);
  button->set_relief(Gtk::RELIEF_NONE);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, size);
  button->add(*image);
  return button;
}

// Direction 0 makes a row, any other value a column. A missing text leaves out its button along
// with its action; with both missing the box is empty.
Gtk::Box* BottomPairButtons(const std::optional<std::string>& firstText,
                            const std::optional<std::string>& secondText, std::function<void()> firstAction,
                            std::function<void()> secondAction, int direction) {
  bool row = direction == 0;
  auto* box = Gtk::make_managed<Gtk::Box>(row ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 0);
  box->set_homogeneous(false);
  if (firstText) {
    ElevatedButtonOptions o;
    o.height = 40;
    auto* first = appElevatedButton(std::move(firstAction), *firstText, o);
    first->set_name("pairFirst");
    box->pack_start(*first, row, true);
  }
  if (firstText && secondText) box->set_spacing(5);
  if (secondText) {
    ElevatedButtonOptions o;
    o.backgroundColor = ZelmarTheme::colorAccent;
    // The second button is 40 high in a row, to match the first, and 48 in a column, where the
    // first stays at 40.
    o.height = row ? 40 : 48;
    auto* second = appElevatedButton(std::move(secondAction), *secondText, o);
    second->set_name("pairSecond");
    box->pack_start(*second, row, true);
  }
  // The two share the width equally in a row.
  if (row && firstText && secondText) box->set_homogeneous(true);
  box->show_all();
  return box;
}

// The quantity is written into the label once. Clicks only run the callbacks, and no lower or
// upper limit is checked, so the caller has to enforce limits and show the new number.
Gtk::Box* qtyCounterView(const Gtk::Widget& context, int quantity, std::function<void()> increase,
                         std::function<void()> decrease, std::optional<Color> color) {
  bool dark = isDark(context);
  Color fill = color.value_or(dark ? AppColors::darkContainerColor : AppColors::lightContainerColor);
  // The ink follows the theme even when a fill colour is given. Alpha DE is 222 of 255, so the
  // light theme uses black at about 87%.
  Color ink = dark ? Color{0xFFFFFFFF} : Color{0xDE000000};
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  box->set_name("qtyCounter");
  styleWidget(*box, "background-color: " + cssColor(fill) + "; border-radius: 10px; padding: 4px 5px;");
  // Makes one step button. Its references to local variables are used only while building; the
  // click handler outlives this function and therefore owns its action.
  auto makeStep = [&](const char* icon, const char* name, const char* spoken, std::function<void()> action) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(name);
    setAccessibleName(*b, spoken);
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    styleWidget(*b, "color: " + cssColor(ink) + "; padding: 0; min-height: 0; min-width: 0;");
    b->signal_clicked().connect([action = std::move(action)] {
      safeCall("Quantity", [&] {
        if (action) action();
      });
    });
    return b;
  };
  auto* label = Gtk::make_managed<Gtk::Label>(std::to_string(quantity));
  label->set_name("qtyValue");
  label->get_style_context()->add_class("body-large");
  label->set_margin_start(4);
  label->set_margin_end(4);
  styleWidget(*label, "font-weight: 700; color: " + cssColor(ink) + ";");
  box->pack_start(*makeStep("list-remove-symbolic", "qtyMinus", "Decrease quantity", std::move(decrease)),
                  false, false);
  box->pack_start(*label, false, false);
  box->pack_start(*makeStep("list-add-symbolic", "qtyPlus", "Increase quantity", std::move(increase)), false,
                  false);
  box->show_all();
  return box;
}

}  // namespace till
