#pragma once
// BackendManager: makes the storage of a box in a directory.

#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn/src/io/file_ops.h"

namespace till {

class BackendManager {
 public:
  explicit BackendManager(std::shared_ptr<FileOps> ops) : ops_(std::move(ops)) {}
  // A manager over plain POSIX files, or over the given file operations.
  static std::shared_ptr<BackendManager> select(std::shared_ptr<FileOps> ops = nullptr);

  // Creates the directory when needed, takes the box's lock, then chooses, cleans up or
  // restores the data file and opens its handles. Fails with QuarnError without a directory
  // and with the platform's error when another process holds the lock (touching nothing).
  Task<std::shared_ptr<StorageBackendVm>> open(const std::string& name,
                                               const std::optional<std::string>& directory);

  const std::string pathSeparator = "/";

 private:
  std::shared_ptr<FileOps> ops_;
};

}  // namespace till
