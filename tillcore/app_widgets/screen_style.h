#pragma once
// What the screens share for their look: their style sheet (rules added per screen, rebuilt
// from the theme's colours, light and dark told apart by the root's dark class), the card
// colours, the margins of a page's foot buttons, and a bin that keeps its child at most so
// wide, centred.

#include <gtkmm.h>

#include <functional>
#include <string>

namespace till {

// Adds a screen's rules once (later calls with the same key do nothing). They name the
// palette's colours (ZelmarTheme's paletteCss: "@primary", "@light_card"), which is loaded
// with them and again whenever the theme's colours change; build() is run again then too.
// Rules meant for the dark theme start with ".dark ".
void addScreenCss(const std::string& key, std::function<std::string()> build);
// A sheet that is the same whatever the colours are.
void addScreenCss(const std::string& key, const char* sheet);

void addClass(Gtk::Widget& widget, const char* styleClass);

// The room around the buttons at the foot of a page: 16 at the sides, 8 above, 12 below.
void setFootMargins(Gtk::Widget& buttons);

// At most maxWidth wide, centred in the space it is given.
class MaxWidthBin : public Gtk::Bin {
 public:
  explicit MaxWidthBin(int maxWidth) : maxWidth_(maxWidth) {}

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int maxWidth_;
};

}  // namespace till
