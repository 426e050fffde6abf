#pragma once
// delay: runs an action once after a whole number of seconds (one one-shot timer on the
// process clock); the task ends with the action's result, after a task the action returns.

#include <type_traits>
#include <utility>

#include "platform/async/loop.h"
#include "platform/async/task.h"

namespace till {

template <class F>
auto delay(int seconds, F action)
    -> Task<std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, void, std::invoke_result_t<F>>> {
  co_await delay(Millis(static_cast<long long>(seconds) * 1000));
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    action();
  } else {
    co_return action();
  }
}

}  // namespace till
