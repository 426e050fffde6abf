#pragma once
// Text sizes as fractions of the window's height, taken the first time they are read and
// kept for the whole run: resizing the window later changes nothing.

#include <functional>
#include <utility>

namespace till {

class AppSizes {
 public:
  static AppSizes& size();

  double text12() const { return deviceHeight() / 12 * 0.2; }
  double text14() const { return deviceHeight() / 11 * 0.2; }
  double text15() const { return deviceHeight() / 11 * 0.25; }
  double text16() const { return deviceHeight() / 11 * 0.3; }

  // Logical pixels of the application's view at the first read.
  static double deviceHeight();
  static double deviceWidth();

  // Where the view's size is read from (the app root sets it; tests too). Without one, the
  // default window size of 700 × 700.
  using ViewSize = std::function<std::pair<double, double>()>;
  static void setViewSource(ViewSize source);
  // Forgets the taken size and the view it was taken from (tests).
  static void resetForTests();
};

}  // namespace till
