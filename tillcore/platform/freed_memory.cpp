#include "platform/freed_memory.h"

#include <glib.h>
#include <malloc.h>

#include "platform/async/worker.h"

namespace till {
namespace {

// Below every other source of the loop: frames, idle work and a page's low idle work run first.
constexpr int kWhenIdle = G_PRIORITY_LOW + 100;
constexpr std::chrono::milliseconds kAfter{500};

}  // namespace

void returnFreedMemory() {
  returnFreedMemoryWith([] { malloc_trim(0); }, kAfter);
}

void returnFreedMemoryWith(std::function<void()> giveBack, std::chrono::milliseconds after) {
  auto* held = new std::function<void()>(std::move(giveBack));
  g_timeout_add_full(
      kWhenIdle, static_cast<guint>(after.count()),
      [](gpointer data) {
        detail::runOnPool(std::move(*static_cast<std::function<void()>*>(data)));
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace till
