#pragma once
// QuarnImpl: the record-store engine. It is the type registry its boxes use (with the three
// built-in adapters), opens boxes by lower-cased name in its home directory, finds open boxes
// and forgets closed ones. Quarn() is the one process-wide engine; tests may make their own.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "quarn/src/box/box_impl.h"
#include "quarn/src/registry/type_registry_impl.h"

namespace till {

class BackendManager;
class FileOps;

class QuarnImpl : public TypeRegistryImpl {
 public:
  // The value type of a box that accepts any value (the application's only kind).
  static constexpr const char* kAnyValue = "dynamic";

  QuarnImpl();
  ~QuarnImpl() override;

  // Makes the user's documents directory the home directory (the desktop add-on's start-up).
  Task<void> initVantle();
  // The home directory for boxes opened from now on; fileOps replaces plain POSIX files.
  void init(std::optional<std::string> homeDirectory, std::shared_ptr<FileOps> fileOps = nullptr);

  // Opens the box, or joins an open of it in progress; an open box is handed back as it is.
  Task<std::shared_ptr<BoxImpl>> openBox(std::string name, std::string valueType = kAnyValue);
  // The open box of that name; QuarnError when it is not open or of another value type.
  std::shared_ptr<BoxImpl> box(std::string name, std::string valueType = kAnyValue) const;
  bool isBoxOpen(std::string name) const;
  BoxImpl* getBoxWithoutCheckInternal(std::string name) const;
  void unregisterBox(std::string name);

  const std::optional<std::string>& homeDirectory() const { return home_; }

 private:
  struct PendingOpen {
    Completer<void> done;  // always completes successfully; the outcome is in error
    std::exception_ptr error;
  };
  BackendManager& manager();

  std::map<std::string, std::shared_ptr<BoxImpl>> boxes_;
  std::map<std::string, std::shared_ptr<PendingOpen>> pending_;
  std::shared_ptr<BackendManager> manager_;
  std::shared_ptr<BackendManager> defaultManager_;
  std::optional<std::string> home_;
};

// The process-wide engine, created at first use and never released.
QuarnImpl& Quarn();

}  // namespace till
