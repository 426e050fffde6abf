#pragma once
// SerialQueue: runs asynchronous steps one at a time, in the order they were queued.
//
// A read-modify-write that spans a suspension point (a stored list read, changed and written
// back around an HTTP call) goes through one queue per stored key, so two of them never
// interleave and no change is lost. A step starts when the one before it has finished,
// whether that one succeeded or failed; its own result or failure travels to its caller.
//
//   SerialQueue queue;
//   Task<int> t = queue.run([&]() -> Task<int> { auto v = co_await read(); co_await write(v + 1); co_return
//   v; });
//
// The queue must outlive the steps it runs (own it where the stored key is owned).
//
// GCC 12 destroys some temporaries twice when they sit inside a co_await expression (a
// braced aggregate, a lambda with non-trivial captures). Inside a coroutine, make the step a
// named local first and await the task run() gives, never `co_await queue.run([s = ...] {...})`.

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/async/task.h"

namespace till {

class SerialQueue {
 public:
  SerialQueue() = default;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues step (a callable returning Task<R>) behind every step queued before it.
  template <class F>
  auto run(F step) -> std::invoke_result_t<F> {
    using TaskType = std::invoke_result_t<F>;
    Task<void> before = tail_;
    TaskType mine = runAfter<TaskType>(std::move(before), std::move(step));
    tail_ = settled(mine);
    ++pending_;
    tail_.whenDone([this] { --pending_; });
    return mine;
  }

  // Steps queued and not yet finished.
  int pending() const { return pending_; }
  // Finishes when every step queued so far has finished.
  Task<void> idle() const { return tail_; }

 private:
  template <class TaskType, class F>
  static TaskType runAfter(Task<void> before, F step) {
    co_await before;  // settled(): never fails
    if constexpr (std::is_same_v<TaskType, Task<void>>) {
      co_await step();
    } else {
      co_return co_await step();
    }
  }

  // A task that finishes when t does, successfully whatever t's outcome: the next step
  // runs after a failed one, and the failure stays with t's own caller.
  template <class T>
  static Task<void> settled(Task<T> t) {
    Completer<void> done;
    t.whenDone([done]() mutable { done.complete(); });
    return done.task();
  }

  Task<void> tail_ = ready();
  int pending_ = 0;
};

// One SerialQueue per key, made on first use.
class KeyedSerialQueue {
 public:
  SerialQueue& forKey(const std::string& key) { return queues_[key]; }

 private:
  std::map<std::string, SerialQueue> queues_;
};

}  // namespace till
