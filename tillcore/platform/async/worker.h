#pragma once
// Threads in the till: the one rule, and the one way to get a thread (GIO's worker pool).
//
// Widgets, controllers, states, subscriptions and the process-wide objects (the settings, the
// record store's boxes, the façade, the notification hub, the clock, the console) live on
// GLib's main loop and are never touched from another thread; none of them has a lock.
//
// What may run on a worker: work that would stall a frame and is pure work on data it owns,
// such as decoding a large answer or stored text into records, encoding records into a text,
// checksums and file syncs. "Owns" means the work was handed the data (moved in, or shared
// read-only: a `shared_ptr<const T>` that nobody changes while the work runs) and keeps no
// pointer into anything the loop may change or free meanwhile. A worker never touches a
// widget, a controller or a process-wide object, never posts to a stream or a notice, and
// never writes to the console (a failure is thrown and reported on the loop).
//
// How results come back: onWorker's task completes on the loop with the work's value (or
// fails there with its exception); only the loop applies it (stores it, emits a state).
// inParallelParts splits one piece of such work over a few threads and returns when every
// part is done, so it may be called on the loop for work short enough to wait for, or inside
// a worker's work. A reader under Models/ may therefore run on up to four threads at once:
// it must keep its state in its arguments and locals.
//
// onWorkerWaitingAtMost is onWorker for work that is often quick (a data sync on a quiet disk):
// the calling thread waits for it at most a given short while, so that quick work costs no turn
// of the loop, and work that takes longer comes back as onWorker's does.
//
// besideOnWorker runs one piece of such work on a worker while the calling thread does its own
// (a load reads and checks the next blocks of a box file while the loop decodes the last), and
// returns when both are done.
//
// dropOnWorker hands the last reference to a large value to a worker, so that freeing it
// (a catalogue of a quarter million products) does not stall the loop.

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/async/safe_call.h"
#include "platform/async/task.h"

namespace till {

namespace detail {
// Runs job on a thread of the pool, without waiting for it.
void runOnPool(std::function<void()> job);
}  // namespace detail

// Runs work on a worker, and the calling thread waits up to `patience` for it: work done by
// then completes the task before this returns (no turn of the loop in between); work that
// takes longer completes the task on the loop when it ends. A patience of zero waits not at all.
template <class T>
Task<T> onWorkerWaitingAtMost(std::chrono::microseconds patience, std::function<T()> work) {
  struct Job {
    std::function<T()> work;
    std::optional<T> result;
    std::exception_ptr error;
    Completer<T> done;
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<bool> finished = false;  // set under mutex
    bool taken = false;                  // the caller took the outcome while it waited (its thread only)

    void settle() {
      if (error) {
        done.fail(error);
      } else {
        done.complete(std::move(*result));
      }
    }
  };
  auto* job = new Job{std::move(work), std::nullopt, nullptr, {}, {}, {}, false, false};
  Task<T> finished = job->done.task();
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* j = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        if (!j->taken) safeCall("worker", [&] { j->settle(); });
      },
      nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* j = static_cast<Job*>(data);
    try {
      j->result.emplace(j->work());
    } catch (...) {
      j->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(j->mutex);
      j->finished = true;
    }
    j->ended.notify_one();
    g_task_return_boolean(t, TRUE);
  });
  if (patience.count() > 0) {
    // A quick sync is back in about the time a sleeping thread takes to wake: look first.
    const auto start = std::chrono::steady_clock::now();
    const auto spin = std::min<std::chrono::microseconds>(patience, std::chrono::microseconds{200});
    while (!job->finished.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() - start < spin) {
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    job->taken = job->ended.wait_until(lock, start + patience, [job] { return job->finished.load(); });
  }
  // The task holds the job until its callback ran on the loop.
  if (job->taken) job->settle();
  g_object_unref(task);
  return finished;
}

// Runs work on a worker; the task completes on the loop with its result.
template <class T>
Task<T> onWorker(std::function<T()> work) {
  return onWorkerWaitingAtMost<T>(std::chrono::microseconds{0}, std::move(work));
}

// Calls work(begin, end) over [0, count) in contiguous parts of at least minPart items, on at
// most maxThreads threads (the machine's cores when fewer): the calling thread takes parts
// too, so the work is done even when no worker is free. It returns when every part is done;
// the first exception thrown by a part is thrown again here.
void inParallelParts(std::size_t count, std::size_t minPart, std::size_t maxThreads,
                     const std::function<void(std::size_t begin, std::size_t end)>& work);

// Runs beside on a worker while the calling thread runs here, and returns when both are done.
// When no worker has taken beside by the time here is done, the calling thread runs it then
// (after a here that threw, nobody does). here's exception is thrown again first, then beside's.
void besideOnWorker(const std::function<void()>& beside, const std::function<void()>& here);

// Releases the value on a worker; `value` is empty afterwards. The value must be one that
// nothing else on the loop still points into except through other shared references.
template <class T>
void dropOnWorker(std::shared_ptr<T>& value) {
  if (!value) return;
  detail::runOnPool([held = std::move(value)]() mutable { held.reset(); });
  value.reset();
}

}  // namespace till
