#pragma once
// The resync dialog's five bouncing dots as a pure function of the animation's phase, so that
// the drawing and its tests read the same numbers. The driver runs 0 → 1 in 1 s and back in
// the next, without end; dot i moves from -15 to +30 along an ease-in-out curve during
// [0.2 i, min(0.8 + 0.2 i, 1)] of the phase; its colour is the primary colour with its HSL
// lightness moved by (k - 2) · 0.1 (clamped to 0..1) for k = 4 - i.

#include <array>
#include <cstdint>

#include "AppConstants/app_colors.h"

namespace till {

struct ResyncDot {
  double offset;  // vertical, in pixels
  Color color;
};

// The driver's phase after so many milliseconds: forward in the first second, back in the next.
double resyncDotsPhase(std::int64_t elapsedMs);

// The ease-in-out cubic Bézier (0.42, 0, 0.58, 1) at t in 0..1.
double easeInOut(double t);

// The colour with its HSL lightness moved by delta, clamped to 0..1 (alpha kept).
Color shiftLightness(Color color, double delta);

std::array<ResyncDot, 5> resyncDots(double phase, Color primary);

}  // namespace till
