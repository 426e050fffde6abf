/*
 * Builds what stands in for a list that is empty or still loading. The empty form is a themed
 * image above a label; the loading form is a drawing area that repaints itself on every frame. Its
 * height request and its drawing work out the card width by the same formula, so a change to one
 * must be made in the other.
 */
#include "app_widgets/placeholders.h"

#include <algorithm>

#include "AppConstants/app_sizes.h"
#include "AppConstants/app_texts.h"
#include "app_widgets/drawing.h"
#include "app_widgets/pictures.h"
#include "helper/theme_style.h"
#include "platform/async/clock.h"

namespace till {
namespace {

// Shimmer: a light band sweeping over grey cards, its place taken from the process clock.
class ShimmerCards : public Gtk::DrawingArea {
 public:
  ShimmerCards() {
    set_name("shimmer");
    // Returning true keeps the callback running; the band moves only because each frame is
    // redrawn.
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      return true;
    });
  }

 protected:
  // Each row takes 108 pixels, a card of 100 and a gap of 8. With a device width and a width of
  // 1200 the card is 388 wide, three fit in a row, and six cards need two rows, or 216 pixels.
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    double card = AppSizes::deviceWidth() / 3 - 12;
    int perRow = std::max(1, static_cast<int>(width / (card + 8)));
    int rows = (6 + perRow - 1) / perRow;
    minimum = natural = rows * 108;
  }
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width();
    double card = AppSizes::deviceWidth() / 3 - 12;
    double phase = static_cast<double>(clock().nowMs() % 1500) / 1500.0;
    // The gradient is as wide as the widget and runs from -w..0 at phase 0 to nearly w..2w at the
    // end, so the light band is out of sight when the phase starts over.
    auto gradient = Cairo::LinearGradient::create(w * (phase * 2 - 1), 0, w * (phase * 2), 0);
    addColorStop(gradient, 0, Color{0xFFE0E0E0});
    addColorStop(gradient, 0.5, Color{0xFFF5F5F5});
    addColorStop(gradient, 1, Color{0xFFE0E0E0});
    double x = 0, y = 0;
    for (int i = 0; i < 6; ++i) {
      // Without x > 0 a card wider than the widget would move down before the first one is drawn.
      if (x + card > w && x > 0) {
        x = 0;
        y += 108;
      }
      roundedRectPath(cr, x, y, card, 100, 8);
      x += card + 8;
    }
    cr->set_source(gradient);
    cr->fill();
    return true;
  }
};

}  // namespace

Gtk::Box* EmptyWidgets(const Gtk::Widget& context) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 5);
  box->set_name("emptyWidgets");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  Gtk::Image* image = emptyListPicture(context);
  auto* label = Gtk::make_managed<Gtk::Label>(kNoDataFound);
  label->get_style_context()->add_class("label-medium");
  box->pack_start(*image, false, false);
  box->pack_start(*label, false, false);
  box->show_all();
  return box;
}

Gtk::Image* emptyListPicture(const Gtk::Widget& context) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_name("emptyPicture");
  std::string file =
      assetFile(isDark(context) ? "assets/images/emptyIconDark.png" : "assets/images/emptyIcon.png");
  // A missing file leaves the image blank, where set() would show GTK's broken-image icon.
  if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR)) image->set(file);
  return image;
}

Gtk::Widget* shimmerLoading() { return Gtk::make_managed<ShimmerCards>(); }

}  // namespace till
