#pragma once
// The page of a route that brings its own controller: the controller is made by `make` at the
// page's first look-up and closed with the page; the screen is built from the route's context
// and the arguments the route was read with (copied into the builder).

#include <memory>

#include "platform/ui/navigator.h"

namespace till {

template <class Screen, class Controller, class Make, class... Args>
RoutePage pageWithController(Make make, Args... args) {
  RoutePage page;
  page.providers = [make](ProviderScope& scope) { scope.provide<Controller>(make); };
  page.build = [args...](RouteContext& context) { return std::make_unique<Screen>(context, args...); };
  return page;
}

}  // namespace till
