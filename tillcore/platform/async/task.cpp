/*
 * Completes a task's shared state and accounts for its failure: finish() resumes waiters before
 * running callbacks, and a failure nobody observed, unless a cancellation, is printed by detach()
 * or the destructor.
 */
#include "platform/async/task.h"

namespace till::detail {

TaskStateBase::~TaskStateBase() {
  if (failed() && !observed_ && !cancelled()) reportFailure("Unobserved task failure", error_);
}

bool TaskStateBase::cancelled() const {
  if (!error_) return false;
  try {
    std::rethrow_exception(error_);
  } catch (const TaskCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

void TaskStateBase::addCallback(std::function<void()> cb) {
  if (done_) {
    safeCall("Task callback", cb);
    return;
  }
  callbacks_.push_back(std::move(cb));
}

void TaskStateBase::detach() {
  detached_ = true;
  if (failed() && !observed_) {
    observed_ = true;
    if (!cancelled()) reportFailure("Unhandled error in background task", error_);
  }
}

void TaskStateBase::finish() {
  done_ = true;
  // An awaiter may drop the last handle to this state while it runs: keep what we need local.
  auto waiters = std::move(waiters_);
  auto callbacks = std::move(callbacks_);
  // For a task detached while still running, this repeat call reports the failure now that done_
  // is set; observed_ then keeps the destructor from printing it again.
  if (detached_) detach();
  for (auto h : waiters) h.resume();
  for (auto& cb : callbacks) safeCall("Task callback", cb);
}

}  // namespace till::detail
