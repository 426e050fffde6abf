#pragma once
// Hands memory freed after a large passing use (a whole catalogue answer decoded, stored and
// dropped) back to the system. The allocator keeps freed small blocks for later use, so
// without this a till that synced once stays as large as the sync's peak for the whole day.
// The memory is handed back on a worker, soon after the call.

namespace till {

void returnFreedMemory();

}  // namespace till
