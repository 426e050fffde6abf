#pragma once
// An overload set from lambdas, for std::visit over a controller's events: an event type
// without a handler does not compile.

namespace till {

template <class... Handlers>
struct overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
overloaded(Handlers...) -> overloaded<Handlers...>;

}  // namespace till
