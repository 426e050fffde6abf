#pragma once
// Where a flush's data sync runs. Handing a sync to a worker and taking its end back on the
// loop costs about what a sync on a quiet disk does, so while the box's last syncs were all
// quick the loop makes the next one itself; one slow sync sends them to a worker again, until
// as many quick ones in a row have come back from there. A sync of many bytes (a catalogue's
// stored copy) always goes to a worker, however quick the last ones were. The loop thus waits
// at most for one small sync that turned slow, never for a disk known to be slow.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace till {

class SyncPace {
 public:
  static constexpr std::chrono::microseconds kQuick{1000};
  static constexpr std::size_t kQuickInARow = 16;
  static constexpr std::uint64_t kFewBytes = 256 * 1024;

  // Whether the loop makes the next sync, of that many bytes written since the last.
  bool onLoop(std::uint64_t unsyncedBytes) const {
    return quickInARow_ >= kQuickInARow && unsyncedBytes <= kFewBytes;
  }
  // A data sync (on the loop or on a worker) took that long.
  void took(std::chrono::nanoseconds duration) {
    if (duration >= kQuick) {
      quickInARow_ = 0;
    } else if (quickInARow_ < kQuickInARow) {
      ++quickInARow_;
    }
  }

 private:
  std::size_t quickInARow_ = 0;
};

}  // namespace till
