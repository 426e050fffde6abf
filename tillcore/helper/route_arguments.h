#pragma once
// Reading a route's arguments. Each page maker reads its own arguments with these when the
// route is generated, so a wrong type fails the navigation request itself (RouteArgumentError)
// rather than the page.

#include <any>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ui/navigator.h"

namespace till {

// An argument of another type than the route takes, or a required one that is missing.
struct RouteArgumentError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The map-shaped arguments: text keys, values of the key's type (an empty value counts as
// missing).
using RouteArguments = std::map<std::string, std::any>;

// The argument, which must be a T; `what` names it for the error ("an order").
template <class T>
const T& requiredArgument(const RouteSettings& settings, std::string_view what) {
  if (const T* value = std::any_cast<T>(&settings.arguments)) return *value;
  throw RouteArgumentError("The route " + settings.name + " needs " + std::string(what) + " as its argument" +
                           (settings.arguments.has_value() ? ", not a value of another type" : ""));
}

// The argument when there is one: a T, a std::optional<T>, or nothing.
template <class T>
std::optional<T> optionalArgument(const RouteSettings& settings, std::string_view what) {
  if (!settings.arguments.has_value()) return std::nullopt;
  if (const T* value = std::any_cast<T>(&settings.arguments)) return *value;
  if (const auto* value = std::any_cast<std::optional<T>>(&settings.arguments)) return *value;
  throw RouteArgumentError("The route " + settings.name + " takes " + std::string(what) +
                           " or nothing as its argument, not a value of another type");
}

// The map-shaped argument; `keys` names what it holds for the error.
inline const RouteArguments& argumentMap(const RouteSettings& settings, std::string_view keys) {
  if (const auto* map = std::any_cast<RouteArguments>(&settings.arguments)) return *map;
  throw RouteArgumentError("The route " + settings.name + " takes a map with " + std::string(keys) +
                           " as its argument");
}

// The value under a key of a map-shaped argument (a T or a std::optional<T>); none when the
// key or its value is missing.
template <class T>
std::optional<T> mapArgument(const RouteSettings& settings, const RouteArguments& map, std::string_view key,
                             std::string_view what) {
  auto it = map.find(std::string(key));
  if (it == map.end() || !it->second.has_value()) return std::nullopt;
  if (const T* value = std::any_cast<T>(&it->second)) return *value;
  if (const auto* value = std::any_cast<std::optional<T>>(&it->second)) return *value;
  throw RouteArgumentError("The route " + settings.name + " takes " + std::string(what) + " under \"" +
                           std::string(key) + "\", not a value of another type");
}

}  // namespace till
