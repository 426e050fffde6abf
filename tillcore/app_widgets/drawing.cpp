/*
 * Cairo helpers that trace rounded rectangles and turn colour channels of 0 to 255 into cairo's
 * range of 0 to 1.
 */
#include "app_widgets/drawing.h"

#include <algorithm>
#include <cmath>

namespace till {

void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                     double radius) {
  // A 100 x 30 rectangle with radius 20 gets 15, so neighbouring corner arcs meet but do not
  // overlap.
  double r = std::min({radius, width / 2, height / 2});
  // Without a new sub-path the first arc would be joined by a line to the current point.
  cr->begin_new_sub_path();
  cr->arc(x + width - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + width - r, y + height - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + height - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

void addColorStop(const Cairo::RefPtr<Cairo::Gradient>& gradient, double offset, Color c, double darken) {
  // With darken 0.25, a red of 204 becomes 0.8 * 0.75 = 0.6.
  double keep = 1 - darken;
  gradient->add_color_stop_rgba(offset, c.red() / 255.0 * keep, c.green() / 255.0 * keep,
                                c.blue() / 255.0 * keep, c.alpha() / 255.0);
}

}  // namespace till
