/*
 * Builds the bars of the screens: the titled app bar, the home bar with logo and search field, the
 * tab bar and the divider line. The bar functions return managed widgets, which belong to the
 * container they are added to, and pack the caller's action widgets into themselves. CustomTabBar
 * keeps its buttons and labels in two lists with matching indexes: a click goes through select(),
 * which makes one tab active, and then to the caller's callback. The flag updating_ separates the
 * user's toggles from those that select() causes.
 */
#include "app_widgets/bars.h"

#include <algorithm>
#include <cmath>

#include "AppConstants/app_colors.h"
#include "app_widgets/pictures.h"
#include "helper/app_text_field.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/ui/navigator.h"

namespace till {
namespace {

// The logo in a circle.
class CircleLogo : public Gtk::DrawingArea {
 public:
  // Asks for a square of twice the radius and scales the logo into it with its proportions kept:
  // radius 22 gives 44 by 44. When the file cannot be read, logo_ stays null and on_draw() leaves
  // the circle empty.
  explicit CircleLogo(double radius) : radius_(radius) {
    set_size_request(static_cast<int>(radius * 2), static_cast<int>(radius * 2));
    try {
      logo_ = Gdk::Pixbuf::create_from_file(assetFile("assets/images/logo.png"), static_cast<int>(radius * 2),
                                            static_cast<int>(radius * 2), true);
    } catch (const Glib::Error&) {
    }
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->arc(radius_, radius_, radius_, 0, 2 * M_PI);
    cr->clip();
    if (logo_) {
      // Splits what is left over on each side, so a logo that is not square sits in the middle of
      // the circle.
      Gdk::Cairo::set_source_pixbuf(cr, logo_, (2 * radius_ - logo_->get_width()) / 2,
                                    (2 * radius_ - logo_->get_height()) / 2);
      cr->paint();
    }
    return true;
  }

 private:
  double radius_;
  Glib::RefPtr<Gdk::Pixbuf> logo_;
};

// A gap of fixed width for the horizontal bars, with its height left to the row.
Gtk::Widget* space(int width) {
  auto* s = Gtk::make_managed<Gtk::Box>();
  s->set_size_request(width, -1);
  return s;
}

}  // namespace

// The row holds a left part, the title and a right part, and the title takes the remaining width
// and is shortened with an ellipsis. The action widgets must not have a parent yet, as they are
// packed here.
Gtk::Box* commonAppBar(const std::string& title, Gtk::Widget&, std::vector<Gtk::Widget*> actions,
                       bool elevation, bool isLeading) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  bar->set_name("commonAppBar");
  bar->get_style_context()->add_class("app-bar");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_size_request(-1, 66);
  row->set_margin_start(8);
  row->set_margin_end(8);
  row->set_margin_top(10);
  if (isLeading) {
    auto* back = Gtk::make_managed<Gtk::Button>();
    back->set_name("appBarBack");
    back->set_relief(Gtk::RELIEF_NONE);
    back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    // The button shows just an icon, so a screen reader has no text to read unless a name is
    // given.
    setAccessibleName(*back, "Back");
    back->set_size_request(56, -1);
    back->signal_clicked().connect([] {
      safeCall("Back", [] {
        // currentState() may give null, in which case the click has no effect.
        if (Navigator* navigator = navigatorKey().currentState()) navigator->pop();
      });
    });
    row->pack_start(*back, false, false);
  } else {
    // Matches the 56 of the back button. With the equal gap on the right for a bar without
    // actions, the title stays in the middle.
    row->pack_start(*space(56), false, false);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_name("appBarTitle");
  label->get_style_context()->add_class("app-bar-title");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->set_margin_bottom(8);
  label->set_hexpand(true);
  row->pack_start(*label, true, true);
  if (!actions.empty()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    box->set_name("appBarActions");
    for (Gtk::Widget* a : actions) box->pack_start(*a, false, false);
    row->pack_end(*box, false, false);
  } else {
    row->pack_end(*space(56), false, false);
  }
  bar->pack_start(*row, false, false);
  // The divider is given height 0, which becomes a row of one pixel under the title.
  if (elevation) bar->pack_start(*appDivider(*bar, 0), false, false);
  bar->show_all();
  return bar;
}

Gtk::Box* homeAppBar(Gtk::Widget& context, std::vector<Gtk::Widget*> actions,
                     Glib::RefPtr<Gtk::EntryBuffer> search,
                     std::function<void(const std::string&)> onSearch) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->set_name("homeAppBar");
  bar->set_size_request(-1, 70);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(8);
  bar->set_margin_bottom(8);
  bar->pack_start(*Gtk::make_managed<CircleLogo>(22), false, false);
  bar->pack_start(*space(12), false, false);
  AppTextFieldOptions o;
  // Shares the caller's buffer, so the caller can read or clear the search text without reaching
  // the field.
  o.controller = std::move(search);
  o.hintText = "Search Products and Categories";
  o.maxLine = 1;
  o.onChange = std::move(onSearch);
  o.borderRequired = false;
  // Chosen once, from the theme that `context` has while the bar is built.
  o.fillColor = isDark(context) ? AppColors::darkContainerColor : AppColors::lightContainerColor;
  auto* icon = Gtk::make_managed<Gtk::Image>();
  try {
    // When the file cannot be read the image stays empty and the search field is still built.
    icon->set(Gdk::Pixbuf::create_from_file(assetFile("assets/images/search_icon.png"), 16, 16, true));
  } catch (const Glib::Error&) {
  }
  o.prefix = icon;
  auto* field = Gtk::make_managed<AppTextField>(false, std::move(o));
  field->set_name("homeSearch");
  field->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*field, true, true);
  if (!actions.empty()) {
    bar->pack_start(*space(10), false, false);
    for (Gtk::Widget* a : actions) bar->pack_start(*a, false, false);
  }
  bar->show_all();
  return bar;
}

CustomTabBar::CustomTabBar(const std::vector<CustomModel>& entries, int selected,
                           std::function<void(int)> onSelect)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), onSelect_(std::move(onSelect)) {
  set_name("customTabBar");
  get_style_context()->add_class("tab-bar");
  set_homogeneous(true);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* tab = Gtk::make_managed<Gtk::ToggleButton>();
    tab->get_style_context()->add_class("tab");
    // A mouse click leaves the keyboard focus where it was, for instance in a text field; the tab
    // can still be reached by keyboard.
    tab->set_focus_on_click(false);
    tab->set_relief(Gtk::RELIEF_NONE);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    row->set_margin_start(12);
    row->set_margin_end(12);
    row->pack_start(*getTabIcon(entries[i]), false, false);
    auto* label = Gtk::make_managed<Gtk::Label>(entries[i].title.value_or(""));
    label->get_style_context()->add_class("tab-label");
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    row->pack_start(*label, true, true);
    // Pushed in the same pass as the button below, so labels_[i] belongs to tabs_[i]; setTitle()
    // relies on this.
    labels_.push_back(label);
    tab->add(*row);
    int index = static_cast<int>(i);
    tab->signal_toggled().connect([this, index] {
      // Ignores the toggles that select() makes. Without it, switching the old tab off would run
      // this handler for the old index and start the selection over again.
      if (updating_) return;
      safeCall("Tab bar", [this, index] {
        // Selecting comes before the callback, so the callback finds the bar already up to date.
        // It also turns a tab back on when the user clicked the active one, which GTK has just
        // switched off.
        select(index);
        if (onSelect_) onSelect_(index);
      });
    });
    tabs_.push_back(tab);
    pack_start(*tab, true, true);
  }
  // Shows the first selection without telling the caller, because updating_ is set meanwhile.
  select(selected);
  show_all();
}

void CustomTabBar::select(int index) {
  // The index is stored unchecked: one outside the list, such as -1, leaves no tab active.
  selected_ = index;
  updating_ = true;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    bool on = static_cast<int>(i) == index;
    tabs_[i]->set_active(on);
    on ? tabs_[i]->get_style_context()->add_class("selected")
       : tabs_[i]->get_style_context()->remove_class("selected");
  }
  updating_ = false;
}

void CustomTabBar::setTitle(std::size_t index, const std::string& title) {
  // An index past the end is ignored, and an unchanged title is not set again, which spares the
  // label a new layout.
  if (index < labels_.size() && labels_[index]->get_text() != title) labels_[index]->set_text(title);
}

Gtk::Widget* getTabIcon(const CustomModel& entry) {
  // An entry without a path passes an empty one; the icon is 18 by 18 either way.
  return Gtk::make_managed<TintedIcon>(entry.iconPath.value_or(""), 18, 18);
}

Gtk::Widget* appDivider(const Gtk::Widget& context, double height) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The fraction is cut off and the result is at least 1, so 0.5 gives 1 and 12.9 gives 12.
  box->set_size_request(-1, std::max(1, static_cast<int>(height)));
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_name("appDivider");
  line->get_style_context()->add_class("app-divider");
  styleWidget(*line,
              "background-color: " +
                  cssColor(isDark(context) ? AppColors::darkContainerColor : AppColors::lightContainerColor) +
                  "; min-height: 1px;");
  box->set_valign(Gtk::ALIGN_CENTER);
  // Expanding without filling centres the thin line in the box, so a larger height becomes equal
  // space above and below it.
  box->pack_start(*line, true, false);
  box->show_all();
  return box;
}

}  // namespace till
