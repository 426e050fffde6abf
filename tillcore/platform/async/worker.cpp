#include "platform/async/worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace till {

namespace detail {

void runOnPool(std::function<void()> job) {
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new std::function<void()>(std::move(job)),
                       [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* j = static_cast<std::function<void()>*>(data);
    try {
      (*j)();
    } catch (...) {
      // A job has no one to report to: it is written not to throw.
    }
    *j = nullptr;  // what it held goes here, not where the task ends (on the loop)
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace detail

namespace {

// One split piece of work, shared by the caller and its helpers: a helper that starts after
// every part was taken finds none and only lets go of this.
struct Parts {
  std::size_t count = 0;
  std::size_t parts = 0;
  const std::function<void(std::size_t, std::size_t)>* work = nullptr;
  std::atomic<std::size_t> next = 0;
  std::vector<std::exception_ptr> errors;
  std::mutex mutex;
  std::condition_variable allDone;
  std::size_t done = 0;  // under mutex

  // Takes parts until none is left.
  void take() {
    for (std::size_t part; (part = next.fetch_add(1)) < parts;) {
      try {
        (*work)(count * part / parts, count * (part + 1) / parts);
      } catch (...) {
        errors[part] = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (++done == parts) allDone.notify_all();
    }
  }
};

}  // namespace

void inParallelParts(std::size_t count, std::size_t minPart, std::size_t maxThreads,
                     const std::function<void(std::size_t begin, std::size_t end)>& work) {
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t parts = std::clamp<std::size_t>(count / std::max<std::size_t>(1, minPart), 1,
                                                    std::min(cores, std::max<std::size_t>(1, maxThreads)));
  if (parts == 1) {
    if (count > 0) work(0, count);
    return;
  }
  auto shared = std::make_shared<Parts>();
  shared->count = count;
  shared->parts = parts;
  shared->work = &work;
  shared->errors.resize(parts);
  for (std::size_t helper = 1; helper < parts; ++helper) detail::runOnPool([shared] { shared->take(); });
  shared->take();
  {
    // Only parts already taken are waited for: they run on threads that are under way.
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->parts; });
  }
  for (const std::exception_ptr& e : shared->errors)
    if (e) std::rethrow_exception(e);
}

void besideOnWorker(const std::function<void()>& beside, const std::function<void()>& here) {
  if (std::thread::hardware_concurrency() < 2) {
    here();
    beside();
    return;
  }
  // Shared with the worker's job, which may start only after this returned: it then finds the
  // work taken and only lets go of this.
  struct Side {
    const std::function<void()>* work = nullptr;
    std::atomic<bool> taken = false;
    std::exception_ptr error;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;  // under mutex

    void run() {
      try {
        (*work)();
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      ended.notify_all();
    }
  };
  auto side = std::make_shared<Side>();
  side->work = &beside;
  detail::runOnPool([side] {
    if (!side->taken.exchange(true)) side->run();
  });
  std::exception_ptr failed;
  try {
    here();
  } catch (...) {
    failed = std::current_exception();
  }
  if (!side->taken.exchange(true)) {
    if (!failed) side->run();
  } else {
    std::unique_lock<std::mutex> lock(side->mutex);
    side->ended.wait(lock, [&] { return side->done; });
  }
  if (failed) std::rethrow_exception(failed);
  if (side->error) std::rethrow_exception(side->error);
}

}  // namespace till
