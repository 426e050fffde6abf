#pragma once
// The JSON key-value file store: named containers, each one JSON object kept in memory and
// mirrored to "<name>.gs" (and its copy "<name>.bak") in a folder, the user's documents
// directory by default. See README.md beside this file for the file format and recovery.
//
// - Reads answer from memory and never touch the disk.
// - A write changes memory at once; the file is rewritten later, once per loop turn for all
//   the writes made before it (main file first, then the backup). Flushes run one at a time.
// - flushPending() writes what is still pending at once (the application calls it when its
//   window closes, so a change made just before closing is not lost).
// - A flush that fails leaves the changes pending: the handler is told once, and the next
//   change tries again.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

// A stored value of another kind than the reader asked for.
class KvTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KvSaveState;

class KvContainer {
 public:
  using Json = nlohmann::ordered_json;
  // Whether a decoded file holds what its owner expects (every key of the right kind).
  using Validator = std::function<bool(const Json& contents)>;
  // Told why a flush failed; the flush is tried again at the next change.
  using FlushFailureHandler = std::function<void(const std::string& reason)>;

  KvContainer(std::string name, std::string directory);
  // Pending writes are flushed first: nothing written is lost with the container.
  ~KvContainer();
  KvContainer(const KvContainer&) = delete;
  KvContainer& operator=(const KvContainer&) = delete;

  const std::string& name() const { return name_; }
  bool isOpen() const { return open_; }
  std::string filePath() const;
  std::string backupPath() const;

  // The stored value, or null when the key is missing or holds null.
  const Json& read(std::string_view key) const;
  // Typed reads: empty when absent; a value of another kind throws KvTypeError.
  std::optional<std::string> readText(std::string_view key) const;
  std::optional<bool> readBool(std::string_view key) const;

  // Changes memory at once and schedules one flush for the end of this loop turn. A new key
  // goes to the end; an overwritten key keeps its place.
  void write(std::string_view key, Json value);
  // Removes every key; the file then holds "{}".
  void erase();

  bool flushScheduled() const { return idleSource_ != 0; }
  // Writes pending changes now (a no-op when there are none).
  void flushPending();
  // Rewrites done since the container was opened (each rewrites the file and its backup).
  std::uint64_t flushCount() const { return flushes_; }

  // True once after an opening that could keep neither the file nor its backup (the
  // damaged ones were set aside): what was saved is gone for this run.
  bool takeLostOnOpen() { return std::exchange(lostOnOpen_, false); }

 private:
  friend class KvStore;
  void load(const Validator& valid);
  void setAside(const std::string& path);
  void requireOpen() const;
  void scheduleFlush();
  void flush();

  std::string name_;
  std::string directory_;
  Json data_ = Json::object();
  bool open_ = false;
  bool dirty_ = false;
  unsigned idleSource_ = 0;
  std::uint64_t flushes_ = 0;
  bool lostOnOpen_ = false;
  bool failing_ = false;  // the last flush failed (and was reported)
  std::shared_ptr<KvSaveState> saveState_;
};

// How the flushes of one store's containers stand; its containers share it.
struct KvSaveState {
  KvContainer::FlushFailureHandler onFailure;
  std::map<std::string, std::string> failing;  // container → why its last flush failed
  Stream<std::optional<std::string>> failure{Stream<std::optional<std::string>>::Latest{}, std::nullopt};
  void failed(const std::string& container, const std::string& reason);
  void saved(const std::string& container);
};

class KvStore {
 public:
  // Containers live in the folder that directory() names when each is opened.
  explicit KvStore(std::function<std::string()> directory);
  KvStore();  // the user's documents directory
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  // The process-wide store, created at first use and never released.
  static KvStore& shared();

  // Opens the container: reads its file (created when missing; see README.md for a damaged
  // file, which `valid` helps to recognise). Opening an open container does nothing. Fails
  // when the file cannot be read or set aside.
  Task<void> open(std::string_view name, KvContainer::Validator valid = {});
  // Told when a flush of any container fails: once, until a flush succeeds again.
  void setFlushFailureHandler(KvContainer::FlushFailureHandler handler);
  // Why settings are not being saved now (the reason of a container whose last flush
  // failed), or nothing once every such container has saved again. A new listener gets the
  // current value first.
  Stream<std::optional<std::string>>& saveFailure();
  // The one container object of this name (opened or not); reads and writes on a container
  // that is not open throw std::logic_error.
  KvContainer& container(std::string_view name);
  // Flushes every container's pending writes now.
  void flushPending();
  // Writes the container's pending changes and closes it: the next open reads its files
  // again, as a new run would (tests restart a run this way).
  void close(std::string_view name);

 private:
  std::function<std::string()> directory_;
  std::shared_ptr<KvSaveState> saveState_;
  std::map<std::string, std::unique_ptr<KvContainer>, std::less<>> containers_;
};

}  // namespace till
