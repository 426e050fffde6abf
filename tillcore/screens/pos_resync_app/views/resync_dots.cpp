/*
 * Turns elapsed time into five positioned, coloured dots without touching a widget. Milliseconds
 * become a phase, the phase becomes each dot's own progress, and easing turns that into an offset.
 * No state is kept between calls, so equal input gives equal dots.
 */
#include "screens/pos_resync_app/views/resync_dots.h"

#include <algorithm>
#include <cmath>

namespace till {
namespace {

constexpr double kFrom = -15;
constexpr double kTo = 30;

// One coordinate of the cubic Bézier with end points 0 and 1 and control points a and b.
double bezier(double s, double a, double b) {
  double u = 1 - s;
  return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

double hueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

std::uint32_t channel(double v) {
  return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

}  // namespace

double resyncDotsPhase(std::int64_t elapsedMs) {
  // The second modulo lifts a negative remainder: -500 ms becomes 1500, which gives phase 0.5 on
  // the way back.
  std::int64_t inCycle = ((elapsedMs % 2000) + 2000) % 2000;
  double p = static_cast<double>(inCycle) / 1000.0;
  return p <= 1 ? p : 2 - p;
}

double easeInOut(double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0 || t == 1) return t;
  // x(s) rises monotonically for these control points: find s by bisection.
  double lo = 0, hi = 1, s = t;
  // Sixty halvings leave an interval of about 1e-18, so no tolerance test is needed.
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    (bezier(s, 0.42, 0.58) < t ? lo : hi) = s;
  }
  return bezier(s, 0, 1);
}

Color shiftLightness(Color color, double delta) {
  double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
  double max = std::max({r, g, b}), min = std::min({r, g, b});
  double l = (max + min) / 2, h = 0, s = 0;
  if (max != min) {
    double d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (max == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
  }
  l = std::clamp(l + delta, 0.0, 1.0);
  // q and p are the highest and lowest channel values; full saturation at lightness 0.5 gives 1
  // and 0.
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  double nr = s == 0 ? l : hueToChannel(p, q, h + 1.0 / 3);
  double ng = s == 0 ? l : hueToChannel(p, q, h);
  double nb = s == 0 ? l : hueToChannel(p, q, h - 1.0 / 3);
  return Color{(static_cast<std::uint32_t>(color.alpha()) << 24) | (channel(nr) << 16) | (channel(ng) << 8) |
               channel(nb)};
}

std::array<ResyncDot, 5> resyncDots(double phase, Color primary) {
  std::array<ResyncDot, 5> dots{};
  for (int i = 0; i < 5; ++i) {
    double begin = 0.2 * i;
    double end = std::min(0.8 + 0.2 * i, 1.0);
    // Dot 1 runs from 0.2 to 1.0, so at phase 0.5 it has done 0.3 / 0.8 = 0.375 of its way.
    double local = std::clamp((phase - begin) / (end - begin), 0.0, 1.0);
    // Dot 0 is the lightest (+0.2), dot 4 the darkest (-0.2).
    int k = 4 - i;
    dots[static_cast<std::size_t>(i)] = {kFrom + (kTo - kFrom) * easeInOut(local),
                                         shiftLightness(primary, (k - 2) * 0.1)};
  }
  return dots;
}

}  // namespace till
