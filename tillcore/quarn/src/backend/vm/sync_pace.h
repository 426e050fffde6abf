#pragma once
// How long the loop waits for a flush's data sync, which always runs on a worker. Taking a
// sync's end back through a turn of the loop costs about what a sync on a quiet disk does, so
// while the box's last syncs were all quick the loop waits a short while for the next one and
// goes on at once when it is back by then; a sync that is not back by then ends on the loop
// later, as does every sync while the disk is slow. A sync of many bytes (a catalogue's stored
// copy) is never waited for. The loop thus waits at most kPatience, never for the disk.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace till {

class SyncPace {
 public:
  static constexpr std::chrono::microseconds kQuick{1000};
  static constexpr std::chrono::microseconds kPatience{1000};
  static constexpr std::size_t kQuickInARow = 16;
  static constexpr std::uint64_t kFewBytes = 256 * 1024;

  // How long the loop waits for the next sync, of that many bytes written since the last.
  std::chrono::microseconds patience(std::uint64_t unsyncedBytes) const {
    if (quickInARow_ < kQuickInARow || unsyncedBytes > kFewBytes) return std::chrono::microseconds{0};
    return kPatience;
  }
  // A data sync took that long.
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
