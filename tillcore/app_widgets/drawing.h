#pragma once
// Cairo drawing the shared views and the screens have in common: rounded rectangles and the
// theme's colours as cairo sources.

#include <gtkmm.h>

#include "AppConstants/app_colors.h"

namespace till {

// Adds a rounded rectangle to the path as a new sub-path; the radius is kept to half the
// shorter side.
void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                     double radius);

// The colour, alpha included, as the source of what is drawn next.
void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color);

// A stop of the colour, mixed toward black by darken (0 keeps it, 1 is black; alpha kept).
void addColorStop(const Cairo::RefPtr<Cairo::Gradient>& gradient, double offset, Color color,
                  double darken = 0);

}  // namespace till
