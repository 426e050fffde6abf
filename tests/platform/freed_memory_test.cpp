#include "platform/freed_memory.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace till {
namespace {

// The allocator's walk holds its locks: it must not run while the loop still has work, and
// never on the loop's thread.
TEST(FreedMemory, HandedBackOnAWorkerOnlyOnceTheLoopHasNothingElseToDo) {
  std::atomic<bool> given = false;
  std::atomic<bool> onLoopThread = true;
  const std::thread::id loop = std::this_thread::get_id();
  returnFreedMemoryWith(
      [&] {
        onLoopThread = std::this_thread::get_id() == loop;
        given = true;
      },
      std::chrono::milliseconds(0));
  // Idle work of the default and of the low priority, each turn asking for the next, for
  // longer than the delay: the memory waits for all of it.
  int busyTurns = 0;
  auto busy = [](gpointer turns) {
    return ++*static_cast<int*>(turns) < 200 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, busy, &busyTurns, nullptr);
  int lowTurns = 0;
  g_idle_add_full(G_PRIORITY_LOW + 50, busy, &lowTurns, nullptr);
  bool sawGivenWhileBusy = false;
  while (busyTurns < 200 || lowTurns < 200) {
    g_main_context_iteration(nullptr, TRUE);
    if (given) sawGivenWhileBusy = true;
  }
  EXPECT_FALSE(sawGivenWhileBusy);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!given && std::chrono::steady_clock::now() < giveUp) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(given);
  EXPECT_FALSE(onLoopThread);
}

}  // namespace
}  // namespace till
