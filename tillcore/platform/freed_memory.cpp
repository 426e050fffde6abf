#include "platform/freed_memory.h"

#include <malloc.h>

#include "platform/async/worker.h"

namespace till {

// The allocator walks its whole heap for this: a few frames after a large sync.
void returnFreedMemory() {
  detail::runOnPool([] { malloc_trim(0); });
}

}  // namespace till
