#pragma once
// Task<T>: the result of an asynchronous step, as a C++20 coroutine on the GLib main loop.
//
// - A Task starts at once when called and runs until its first suspension, like the run
//   time's futures: work that must happen "at once" (an index change before the append)
//   happens before the caller continues.
// - A Task is a shared handle: copies refer to one completion, and any number of coroutines
//   may co_await it; they resume in the order they started waiting, right when it completes.
// - The value is never copied on the way: awaiting a task that nobody else holds
//   (`co_await f()`, `co_await std::move(t)`) moves the value out to the awaiter; awaiting a
//   held task (`co_await t`) gives a reference to the one immutable value that every holder
//   shares, valid while `t` lives. result() is the same reference.
// - An exception thrown inside travels to every awaiter. A failure that nobody observes is
//   printed on the console when the last handle goes, so nothing is swallowed silently;
//   spawn() hands a task over to run unobserved and prints its failure at once.
// - Guards: see lifetime.h. A cancelled task completes with TaskCancelled, which spawn and
//   the unobserved-failure report leave quiet.
// - settle(task) awaits a task into its value or its failure, for a coroutine that goes on
//   after a failure (co_await is not allowed inside a catch block); cancellation still unwinds.

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/safe_call.h"

namespace till {

template <class T = void>
class Task;

namespace detail {

class TaskStateBase {
 public:
  TaskStateBase() = default;
  TaskStateBase(const TaskStateBase&) = delete;
  TaskStateBase& operator=(const TaskStateBase&) = delete;
  ~TaskStateBase();

  bool done() const { return done_; }
  bool failed() const { return done_ && error_ != nullptr; }
  bool cancelled() const;

  void addWaiter(std::coroutine_handle<> h) { waiters_.push_back(h); }
  void addCallback(std::function<void()> cb);
  void detach();

  void fail(std::exception_ptr e) {
    error_ = std::move(e);
    finish();
  }
  // Rethrows a stored failure; marks it as seen.
  void rethrowIfFailed() {
    observed_ = true;
    if (error_) std::rethrow_exception(error_);
  }

 protected:
  void finish();

 private:
  bool done_ = false;
  bool observed_ = false;
  bool detached_ = false;
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> waiters_;
  std::vector<std::function<void()>> callbacks_;
};

template <class T>
class TaskState : public TaskStateBase {
 public:
  void succeed(T value) {
    value_.emplace(std::move(value));
    finish();
  }
  // The shared value; several may read it.
  const T& value() {
    rethrowIfFailed();
    if (taken_) throw std::logic_error("The task's value was moved to its awaiter");
    return *value_;
  }
  // The value for a reader that is the only one left: moved out, else copied.
  T take() {
    const T& shared = value();
    if (handles_ > 1 || waitingReaders_ > 0) {
      if constexpr (std::is_copy_constructible_v<T>) {
        return shared;
      } else {
        throw std::logic_error("A task with a move-only value has one reader");
      }
    }
    taken_ = true;
    return std::move(*value_);
  }

  // Task handles alive, and suspended awaiters not yet resumed: the readers still to come.
  int handles_ = 0;
  int waitingReaders_ = 0;

 private:
  std::optional<T> value_;
  bool taken_ = false;
};

template <>
class TaskState<void> : public TaskStateBase {
 public:
  void succeed() { finish(); }
  void value() { rethrowIfFailed(); }
};

// What the two awaiters of a value task share: while suspended, the awaiter counts as a reader
// still to come, so that take() copies the value instead of moving it away from it.
template <class T>
struct ValueWaiter {
  std::shared_ptr<TaskState<T>> state;
  bool suspended = false;
  bool await_ready() const noexcept { return state->done(); }
  void await_suspend(std::coroutine_handle<> h) {
    suspended = true;
    ++state->waitingReaders_;
    state->addWaiter(h);
  }
  // First thing in await_resume.
  void resumed() {
    if (suspended) --state->waitingReaders_;
  }
};

template <class A>
decltype(auto) toAwaiter(A&& a) {
  if constexpr (requires { std::forward<A>(a).operator co_await(); }) {
    return std::forward<A>(a).operator co_await();
  } else {
    return std::forward<A>(a);
  }
}

// Wraps every co_await of a guarded coroutine: after resumption the owner must still be there.
template <class Inner>
struct GuardedAwaiter {
  Inner inner;
  const Guard* guard;

  bool await_ready() { return inner.await_ready(); }
  template <class P>
  auto await_suspend(std::coroutine_handle<P> h) {
    return inner.await_suspend(h);
  }
  decltype(auto) await_resume() {
    if (!guard->alive()) throw TaskCancelled{};
    return inner.await_resume();
  }
};

template <class Arg>
void takeGuard(Guard& out, Arg& arg) {
  using Plain = std::remove_cvref_t<Arg>;
  if (out.armed()) return;
  if constexpr (std::derived_from<Plain, LifetimeOwner>) {
    out = arg.guard();
  } else if constexpr (std::same_as<Plain, Guard>) {
    out = arg;
  }
}

template <class T>
class PromiseBase {
 public:
  PromiseBase() : state_(std::make_shared<TaskState<T>>()) {}
  template <class... Args>
  explicit PromiseBase(Args&... args) : PromiseBase() {
    (takeGuard(guard_, args), ...);
  }

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
      // The frame goes first, with its locals; then the awaiters resume.
      auto& promise = h.promise();
      std::shared_ptr<TaskState<T>> state = std::move(promise.state_);
      std::exception_ptr error = std::move(promise.error_);
      if constexpr (std::is_void_v<T>) {
        h.destroy();
        if (error) {
          state->fail(std::move(error));
        } else {
          state->succeed();
        }
      } else {
        if (error) {
          h.destroy();
          state->fail(std::move(error));
          return;
        }
        T value = std::move(promise.result_->value);
        h.destroy();
        state->succeed(std::move(value));
      }
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() { error_ = std::current_exception(); }

  template <class A>
  auto await_transform(A&& a) {
    using Inner = decltype(toAwaiter(std::forward<A>(a)));
    return GuardedAwaiter<Inner>{toAwaiter(std::forward<A>(a)), &guard_};
  }

  std::shared_ptr<TaskState<T>> state() const { return state_; }

 protected:
  struct ResultHolder {
    std::conditional_t<std::is_void_v<T>, char, T> value;
  };
  std::shared_ptr<TaskState<T>> state_;
  std::exception_ptr error_;
  std::optional<ResultHolder> result_;
  Guard guard_;
};

}  // namespace detail

template <class T>
class Task {
 public:
  struct promise_type : detail::PromiseBase<T> {
    using detail::PromiseBase<T>::PromiseBase;
    Task get_return_object() { return Task(this->state()); }
    template <class U>
    void return_value(U&& v) {
      this->result_.emplace(typename detail::PromiseBase<T>::ResultHolder{T(std::forward<U>(v))});
    }
  };

  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {
    ++state_->handles_;
  }
  Task(const Task& other) : state_(other.state_) { ++state_->handles_; }
  Task(Task&& other) noexcept : state_(std::move(other.state_)) {}
  Task& operator=(Task other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Task() {
    if (state_) --state_->handles_;
  }

  bool done() const { return state_->done(); }
  bool failed() const { return state_->failed(); }
  // The value of a finished task (shared by every holder); rethrows its failure.
  const T& result() const { return state_->value(); }
  // Runs cb (through safeCall) when the task is finished: at once when it already is.
  void whenDone(std::function<void()> cb) const { state_->addCallback(std::move(cb)); }

  // A held task: every awaiter reads the one shared value.
  auto operator co_await() const& noexcept {
    struct Awaiter : detail::ValueWaiter<T> {
      const T& await_resume() {
        this->resumed();
        return this->state->value();
      }
    };
    return Awaiter{{state_}};
  }
  // A task nobody else holds: its value moves to the awaiter.
  auto operator co_await() && noexcept {
    struct Awaiter : detail::ValueWaiter<T> {
      T await_resume() {
        this->resumed();
        return this->state->take();
      }
    };
    return Awaiter{{state_}};
  }

 private:
  template <class U>
  friend void spawn(Task<U> task);
  std::shared_ptr<detail::TaskState<T>> state_;
};

template <>
class Task<void> {
 public:
  struct promise_type : detail::PromiseBase<void> {
    using detail::PromiseBase<void>::PromiseBase;
    Task get_return_object() { return Task(this->state()); }
    void return_void() {}
  };

  explicit Task(std::shared_ptr<detail::TaskState<void>> state) : state_(std::move(state)) {}

  bool done() const { return state_->done(); }
  bool failed() const { return state_->failed(); }
  void result() const { state_->value(); }
  void whenDone(std::function<void()> cb) const { state_->addCallback(std::move(cb)); }

  auto operator co_await() const noexcept {
    struct Awaiter {
      std::shared_ptr<detail::TaskState<void>> state;
      bool await_ready() const noexcept { return state->done(); }
      void await_suspend(std::coroutine_handle<> h) { state->addWaiter(h); }
      void await_resume() { state->value(); }
    };
    return Awaiter{state_};
  }

 private:
  template <class U>
  friend void spawn(Task<U> task);
  std::shared_ptr<detail::TaskState<void>> state_;
};

// Lets a task run without an awaiter; its failure (other than cancellation) is printed.
template <class T>
void spawn(Task<T> task) {
  task.state_->detach();
}

// A completion made by hand, for wrapping callback APIs: task() is awaited, and exactly one
// of complete()/fail() ends it. Later calls are ignored.
template <class T = void>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::TaskState<T>>()) {}

  Task<T> task() const { return Task<T>(state_); }
  bool isCompleted() const { return state_->done(); }

  template <class U = T>
  requires(!std::is_void_v<U>) void complete(U value) {
    auto keep = state_;  // an awaiter resumed here may destroy this completer
    if (!keep->done()) keep->succeed(std::move(value));
  }
  template <class U = T>
  requires std::is_void_v<U>
  void complete() {
    auto keep = state_;
    if (!keep->done()) keep->succeed();
  }
  void fail(std::exception_ptr e) {
    auto keep = state_;
    if (!keep->done()) keep->fail(std::move(e));
  }
  template <class E>
  void failWith(E error) {
    fail(std::make_exception_ptr(std::move(error)));
  }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

// What a settled task ended with: its value, or the failure it threw (then value is empty).
template <class T = void>
struct Settled {
  std::optional<T> value;
  std::exception_ptr error;
  bool failed() const { return error != nullptr; }
};
template <>
struct Settled<void> {
  std::exception_ptr error;
  bool failed() const { return error != nullptr; }
};

template <class T>
Task<Settled<T>> settle(Task<T> task) {
  Settled<T> out;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out.value.emplace(co_await std::move(task));
    }
  } catch (const TaskCancelled&) {
    throw;
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

// A task that has already finished with the value.
template <class T>
Task<T> ready(T value) {
  Completer<T> c;
  c.complete(std::move(value));
  return c.task();
}
inline Task<void> ready() {
  Completer<void> c;
  c.complete();
  return c.task();
}

}  // namespace till
