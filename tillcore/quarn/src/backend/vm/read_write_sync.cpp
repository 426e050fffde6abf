/*
 * Each call swaps the task of its own new signal into the chain tails and hands the old tails to a
 * coroutine, which awaits them, runs the work and completes the signal. The swap happens in the
 * call itself, so call order is fixed before any work runs. A failure is held until the signal is
 * complete and then rethrown, so it reaches the caller's task and not the chain.
 */
#include "quarn/src/backend/vm/read_write_sync.h"

#include <exception>
#include <optional>

namespace till {
namespace {

// The predecessors' signals never fail, so awaiting them cannot throw.
Task<void> runAfter(Task<void> first, Task<void> second, Task<void> third, Completer<void> signal,
                    std::function<void()> work) {
  co_await first;
  co_await second;
  co_await third;
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  signal.complete();
  if (error) std::rethrow_exception(error);
}

Task<void> runAside(Task<void> previousWrite, Task<void> previousAside, Completer<void> turn,
                    Completer<void> done, std::function<Task<void>()> start) {
  co_await previousWrite;
  std::exception_ptr error;
  std::optional<Task<void>> aside;
  try {
    aside.emplace(start());
  } catch (...) {
    error = std::current_exception();
  }
  // Completed even when start threw, else every later write would wait forever.
  turn.complete();
  if (aside) {
    try {
      co_await *aside;
    } catch (...) {
      error = std::current_exception();
    }
  }
  // Makes done stand for all earlier asides too: if A is still syncing when the later B ends, B's
  // done waits for A, so awaiting the newest tail is enough.
  co_await previousAside;
  done.complete();
  if (error) std::rethrow_exception(error);
}

Task<void> runAfterWaiting(Task<void> previous, Completer<void> signal, std::function<Task<void>()> work) {
  co_await previous;
  std::exception_ptr error;
  try {
    Task<void> ran = work();
    co_await ran;
  } catch (...) {
    error = std::current_exception();
  }
  signal.complete();
  if (error) std::rethrow_exception(error);
}

}  // namespace

Task<void> ReadWriteSync::syncWriteWaiting(std::function<Task<void>()> work) {
  Completer<void> signal;
  Task<void> previous = std::exchange(lastWrite_, signal.task());
  return runAfterWaiting(previous, signal, std::move(work));
}

Task<void> ReadWriteSync::syncWriteAside(std::function<Task<void>()> start) {
  Completer<void> turn;
  Completer<void> done;
  Task<void> previousWrite = std::exchange(lastWrite_, turn.task());
  Task<void> previousAside = std::exchange(lastAside_, done.task());
  return runAside(previousWrite, previousAside, turn, done, std::move(start));
}

Task<void> ReadWriteSync::syncWrite(std::function<void()> work) {
  Completer<void> signal;
  Task<void> previous = std::exchange(lastWrite_, signal.task());
  return runAfter(previous, ready(), ready(), signal, std::move(work));
}

Task<void> ReadWriteSync::syncReadWrite(std::function<void()> work) {
  Completer<void> signal;
  Task<void> previousRead = std::exchange(lastRead_, signal.task());
  Task<void> previousWrite = std::exchange(lastWrite_, signal.task());
  // lastAside_ is read, not replaced: an aside queued later already waits for this signal through
  // lastWrite_.
  return runAfter(previousRead, previousWrite, lastAside_, signal, std::move(work));
}

}  // namespace till
