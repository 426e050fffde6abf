#pragma once
// Small pieces the frame screens share: their style sheet (rules added per screen, rebuilt
// from the theme's colours, light and dark told apart by the root's dark class), pictures
// of the assets folder, a one-colour icon painted in the CSS colour, a picture stretched
// over its place, and a bin that keeps its child at most so wide, centred.

#include <gtkmm.h>

#include <functional>
#include <string>

namespace till {

// Adds a screen's rules once (later calls with the same key do nothing). build() is run
// again whenever the theme's colours change. Rules meant for the dark theme start with
// ".dark ".
void addScreenCss(const std::string& key, std::function<std::string()> build);

// The card colour of the two themes, and the theme's primary colour as CSS.
inline constexpr const char* kCardLight = "#FFFFFF";
inline constexpr const char* kCardDark = "#1E1E1E";
std::string primaryCss();

// The full path of an asset ("assets/images/logo.png").
std::string assetFile(const std::string& relative);

void addClass(Gtk::Widget& widget, const char* styleClass);

// An asset picture drawn in the widget's CSS "color" (its alpha kept as a mask). A missing
// file leaves the place empty.
class TintedIcon : public Gtk::DrawingArea {
 public:
  TintedIcon(const std::string& asset, int width, int height);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

// A picture scaled to its whole allocation; the aspect ratio is not kept.
class StretchedPicture : public Gtk::DrawingArea {
 public:
  explicit StretchedPicture(const std::string& file);
  bool loaded() const { return static_cast<bool>(pixbuf_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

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
