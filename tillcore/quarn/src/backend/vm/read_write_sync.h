#pragma once
// ReadWriteSync: puts one box's file work in order. Appends (write side) run one at a time in
// call order; a compaction or a close (both sides) runs after everything queued before it,
// and everything queued after it waits for it. A failed task never holds up the next.
//
// The work itself is synchronous file I/O; the chain keeps the order even if a caller queues
// work while earlier work is still waiting for its turn. A data sync runs aside (on a worker):
// it takes its turn among the writes, and later writes go on beside it, but the both-sides
// work waits for it, since that may close the descriptor it syncs. A write too large for the
// loop waits for its worker inside its turn.

#include <functional>

#include "platform/async/task.h"

namespace till {

class ReadWriteSync {
 public:
  ReadWriteSync() = default;
  ReadWriteSync(const ReadWriteSync&) = delete;
  ReadWriteSync& operator=(const ReadWriteSync&) = delete;

  Task<void> syncWrite(std::function<void()> work);
  Task<void> syncReadWrite(std::function<void()> work);
  // start runs in the write turn and gives the work that runs aside; the task completes when
  // that work and every earlier aside work are done.
  Task<void> syncWriteAside(std::function<Task<void>()> start);
  // A write whose work waits (on a worker): the write turn is held until it completes, so later
  // writes and the both-sides work wait for it.
  Task<void> syncWriteWaiting(std::function<Task<void>()> work);

 private:
  Task<void> lastRead_ = ready();
  Task<void> lastWrite_ = ready();
  Task<void> lastAside_ = ready();
};

}  // namespace till
