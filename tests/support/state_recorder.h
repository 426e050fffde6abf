#pragma once
// Records every state a controller emits, in order, for controller tests without a display.
// States reach listeners on the loop, so run pending work (runPendingWork) before reading.

#include <cstddef>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/async/stream.h"

namespace till::test {

template <class Controller>
class StateRecorder {
 public:
  using State = typename Controller::StateType;

  StateRecorder(const StateRecorder&) = delete;
  StateRecorder& operator=(const StateRecorder&) = delete;
  explicit StateRecorder(Controller& controller)
      : subscription_(controller.listen([this](const State& s) { states.push_back(s); })) {}

  // The index of each recorded state's alternative, for comparing a whole sequence at once:
  //   EXPECT_EQ(recorder.kinds(), (kinds<LoginLoadingState, LoginErrorState>()));
  std::vector<std::size_t> kinds() const {
    std::vector<std::size_t> out;
    for (const State& s : states) out.push_back(s.index());
    return out;
  }
  template <class... Alternatives>
  static std::vector<std::size_t> kindsOf() {
    return {variantIndex<Alternatives>()...};
  }
  // The last recorded state as the alternative A; null when it is another one or none.
  template <class A>
  const A* last() const {
    return states.empty() ? nullptr : std::get_if<A>(&states.back());
  }

  std::vector<State> states;

 private:
  template <class A, std::size_t I = 0>
  static constexpr std::size_t variantIndex() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, State>, A>) {
      return I;
    } else {
      return variantIndex<A, I + 1>();
    }
  }

  Subscription subscription_;
};

}  // namespace till::test
