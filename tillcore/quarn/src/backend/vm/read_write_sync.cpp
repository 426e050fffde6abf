#include "quarn/src/backend/vm/read_write_sync.h"

#include <exception>

namespace till {
namespace {

// The predecessors' signals never fail, so awaiting them cannot throw.
Task<void> runAfter(Task<void> first, Task<void> second, Completer<void> signal, std::function<void()> work) {
  co_await first;
  co_await second;
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  signal.complete();
  if (error) std::rethrow_exception(error);
}

}  // namespace

Task<void> ReadWriteSync::syncWrite(std::function<void()> work) {
  Completer<void> signal;
  Task<void> previous = std::exchange(lastWrite_, signal.task());
  return runAfter(previous, ready(), signal, std::move(work));
}

Task<void> ReadWriteSync::syncReadWrite(std::function<void()> work) {
  Completer<void> signal;
  Task<void> previousRead = std::exchange(lastRead_, signal.task());
  Task<void> previousWrite = std::exchange(lastWrite_, signal.task());
  return runAfter(previousRead, previousWrite, signal, std::move(work));
}

}  // namespace till
