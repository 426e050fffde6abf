/*
 * Keeps the view's size and the function that supplies it in one function-local static, so the
 * first height or width asked for fixes both numbers.
 */
#include "AppConstants/app_sizes.h"

#include <optional>

namespace till {
namespace {

struct Taken {
  AppSizes::ViewSize source;
  std::optional<std::pair<double, double>> size;  // width, height
};

Taken& taken() {
  static Taken t;
  return t;
}

const std::pair<double, double>& viewSize() {
  Taken& t = taken();
  // Once a size is held, a newly set source is stored but not asked until resetForTests.
  if (!t.size) t.size = t.source ? t.source() : std::pair<double, double>{700, 700};
  return *t.size;
}

}  // namespace

AppSizes& AppSizes::size() {
  static AppSizes sizes;
  return sizes;
}

double AppSizes::deviceHeight() { return viewSize().second; }
double AppSizes::deviceWidth() { return viewSize().first; }
void AppSizes::setViewSource(ViewSize source) { taken().source = std::move(source); }
void AppSizes::resetForTests() { taken() = Taken{}; }

}  // namespace till
