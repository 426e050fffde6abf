/*
 * Prepares a box's directory and brings its storage up in a fixed order: lock, clean up, open.
 */
#include "quarn/src/backend/vm/backend_manager.h"

#include "quarn/src/util/quarn_error.h"

namespace till {

std::shared_ptr<BackendManager> BackendManager::select(std::shared_ptr<FileOps> ops) {
  return std::make_shared<BackendManager>(ops ? std::move(ops) : std::make_shared<FileOps>());
}

Task<std::shared_ptr<StorageBackendVm>> BackendManager::open(const std::string& name,
                                                             const std::optional<std::string>& directory) {
  if (!directory) throw QuarnError("You need to initialize Quarn or provide a path to store the box.");
  std::string dir = *directory;
  // "/data/" becomes "/data", and "/" becomes empty, which the next line turns back into the root.
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  ops_->makeDirectories(dir.empty() ? "/" : dir);

  auto storage = std::make_shared<StorageBackendVm>(ops_, dir, name);
  // Outside the try: a failed lock must not lead to close().
  storage->lock();
  try {
    storage->findQuarnFileAndCleanUp();
    storage->open();
  } catch (...) {
    // A catch block cannot co_await, so the close is spawned.
    spawn(storage->close());  // releases the lock again
    throw;
  }
  co_return storage;
}

}  // namespace till
