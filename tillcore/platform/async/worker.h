#pragma once
// onWorker: work too long for one frame of the UI loop (decoding a large answer into its
// records) runs on a thread of GIO's worker pool; the task completes on the loop with the
// result, or fails there with the work's exception. The work must own what it touches: the
// loop goes on meanwhile.

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "platform/async/safe_call.h"
#include "platform/async/task.h"

namespace till {

template <class T>
Task<T> onWorker(std::function<T()> work) {
  struct Job {
    std::function<T()> work;
    std::optional<T> result;
    std::exception_ptr error;
    Completer<T> done;
  };
  auto* job = new Job{std::move(work), std::nullopt, nullptr, {}};
  Task<T> finished = job->done.task();
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* j = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        safeCall("worker", [&] {
          if (j->error) {
            j->done.fail(j->error);
          } else {
            j->done.complete(std::move(*j->result));
          }
        });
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
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
  return finished;
}

}  // namespace till
