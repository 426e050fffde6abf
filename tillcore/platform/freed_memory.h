#pragma once
// Hands memory freed after a large passing use (a whole catalogue answer decoded, stored and
// dropped) back to the system. The allocator keeps freed small blocks for later use, so
// without this a till that synced once stays as large as the sync's peak for the whole day
// (some 80 MB more after a sync of 250,000 products).
//
// The allocator's walk over its heap (malloc_trim) holds each arena's lock while it walks it,
// and there is no way to walk a part of it: the loop's own allocations wait meanwhile. So the
// walk runs on a worker, half a second after the call and only once the loop has nothing else
// to do (the page that showed the new catalogue has drawn it and filled its cards).

#include <chrono>
#include <functional>

namespace till {

void returnFreedMemory();

// The same with another way of handing memory back and another delay (tests).
void returnFreedMemoryWith(std::function<void()> giveBack, std::chrono::milliseconds after);

}  // namespace till
