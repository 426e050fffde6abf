#include "platform/kvstore/kv_store.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/async/clock.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/json_text.h"
#include "platform/paths.h"

namespace till {
namespace {

using Json = KvContainer::Json;

// The files hold the signed-in user's details: readable by the user only.
constexpr mode_t kFileMode = 0600;

[[noreturn]] void failIo(const std::string& what, const std::string& path) {
  int code = errno;
  throw std::system_error(code, std::generic_category(), what + " " + path);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string readAll(int fd, const std::string& path) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      failIo("Cannot read settings file", path);
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

void writeAll(int fd, std::string_view text, const std::string& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failIo("Cannot write settings file", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempRandom = 6;  // the XXXXXX of g_mkstemp

// Makes a rename in the folder durable.
void syncFolder(const std::string& folder, const std::string& path) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) failIo("Cannot write settings file", path);
}

// Replaces `path` by a file holding `text`: written beside it, synced, and renamed over it,
// then the folder synced, so neither a crash nor a power cut leaves a half-written or empty
// file under the real name (a full disk leaves the old one whole).
void replaceFile(const std::string& folder, const std::string& path, std::string_view text) {
  std::string tmp = path + std::string(kTempMark) + std::string(kTempRandom, 'X');
  int raw = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, kFileMode);
  if (raw < 0) failIo("Cannot write settings file", path);
  try {
    Fd fd(raw);
    writeAll(fd.get(), text, path);
    if (::fsync(fd.get()) != 0) failIo("Cannot write settings file", path);
  } catch (...) {
    g_unlink(tmp.c_str());
    throw;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int code = errno;
    g_unlink(tmp.c_str());
    errno = code;
    failIo("Cannot write settings file", path);
  }
  syncFolder(folder, path);
}

// Removes what a run stopped between making a temporary file of `file` and its rename left
// behind: "<file>.tmp-" and six characters, a regular file.
void removeLeftoverTemps(const std::string& folder, const std::string& file) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  const std::string prefix = file + std::string(kTempMark);
  while (const char* entry = g_dir_read_name(dir)) {
    std::string_view name = entry;
    if (name.size() != prefix.size() + kTempRandom || !name.starts_with(prefix)) continue;
    const std::string path = folder + "/" + entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) g_unlink(path.c_str());
  }
  g_dir_close(dir);
}

// What reading a file gave.
struct FileRead {
  enum class Kind { missing, text, notAFile } kind = Kind::missing;
  std::string text;
};

FileRead readFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    failIo("Cannot open settings file", path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode)) return {FileRead::Kind::notAFile, ""};
  // Written by this user only: an older file may have been made with a wider mode.
  if ((st.st_mode & 0777) != kFileMode) ::fchmod(fd.get(), kFileMode);
  return {FileRead::Kind::text, readAll(fd.get(), path)};
}

// The decoded object, or nothing when the text is not a JSON object.
std::optional<Json> decodeObject(const std::string& text) {
  try {
    Json value = parseJsonText(text);
    if (value.is_object()) return value;
  } catch (const std::exception&) {
    // Not JSON (or nested too deeply): the caller recovers.
  }
  return std::nullopt;
}

bool accepted(const std::optional<Json>& decoded, const KvContainer::Validator& valid) {
  return decoded && (!valid || valid(*decoded));
}

const char* kindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "text";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

KvTypeError wrongKind(const std::string& container, std::string_view key, const Json& v, const char* wanted) {
  return KvTypeError("The setting \"" + std::string(key) + "\" of \"" + container + "\" holds a " +
                     kindName(v) + ", not a " + wanted);
}

}  // namespace

KvContainer::KvContainer(std::string name, std::string directory)
    : name_(std::move(name)), directory_(std::move(directory)) {}

KvContainer::~KvContainer() {
  if (idleSource_) g_source_remove(idleSource_);
  idleSource_ = 0;
  safeCall("Settings flush", [&] { flushPending(); });
}

std::string KvContainer::filePath() const { return directory_ + "/" + name_ + ".gs"; }
std::string KvContainer::backupPath() const { return directory_ + "/" + name_ + ".bak"; }

void KvContainer::requireOpen() const {
  if (!open_) throw std::logic_error("The settings container \"" + name_ + "\" is not open");
}

const Json& KvContainer::read(std::string_view key) const {
  static const Json kNull;
  requireOpen();
  auto it = data_.find(key);
  return it == data_.end() ? kNull : *it;
}

std::optional<std::string> KvContainer::readText(std::string_view key) const {
  const Json& v = read(key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw wrongKind(name_, key, v, "text");
  return v.get<std::string>();
}

std::optional<bool> KvContainer::readBool(std::string_view key) const {
  const Json& v = read(key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_boolean()) throw wrongKind(name_, key, v, "bool");
  return v.get<bool>();
}

void KvContainer::write(std::string_view key, Json value) {
  requireOpen();
  // The value it holds again (a sync stores the same configuration each time) costs no
  // rewrite: a rewrite syncs the disk four times, on the loop.
  const auto held = data_.find(std::string(key));
  if (!dirty_ && held != data_.end() && *held == value) return;
  data_[std::string(key)] = std::move(value);
  scheduleFlush();
}

void KvContainer::erase() {
  requireOpen();
  data_ = Json::object();
  scheduleFlush();
}

void KvContainer::scheduleFlush() {
  dirty_ = true;
  if (idleSource_) return;
  // Default priority: after the posted work of this turn, so a whole step's writes share it.
  idleSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* c = static_cast<KvContainer*>(self);
        c->idleSource_ = 0;
        safeCall("Settings flush", [c] { c->flushPending(); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void KvContainer::flushPending() {
  if (!dirty_) return;
  if (idleSource_) {
    g_source_remove(idleSource_);
    idleSource_ = 0;
  }
  flush();
}

void KvContainer::flush() {
  std::string text = toJsonText(data_);
  try {
    replaceFile(directory_, filePath(), text);
    replaceFile(directory_, backupPath(), text);
  } catch (const std::exception& e) {
    // Still dirty: the next change flushes again. Told once until a flush succeeds.
    if (!failing_) {
      failing_ = true;
      std::string reason = e.what();
      if (saveState_) {
        saveState_->failed(name_, reason);
        if (saveState_->onFailure) safeCall("Settings flush failure", [&] { saveState_->onFailure(reason); });
      }
    }
    throw;
  }
  if (std::exchange(failing_, false) && saveState_) saveState_->saved(name_);
  dirty_ = false;
  ++flushes_;
}

void KvContainer::setAside(const std::string& path) {
  std::string aside = path + ".damaged-" + std::to_string(clock().nowMs());
  if (::rename(path.c_str(), aside.c_str()) != 0) failIo("Cannot set aside settings file", path);
  developerLog("Set aside " + aside);
}

// A main file that is empty, not a JSON object, of the wrong kinds, or no file at all is
// replaced by its backup when that one decodes. A damaged file is renamed aside before
// anything is written, so nothing good is overwritten and nothing is thrown away.
void KvContainer::load(const Validator& valid) {
  if (g_mkdir_with_parents(directory_.c_str(), 0700) != 0) failIo("Cannot create folder", directory_);
  removeLeftoverTemps(directory_, name_ + ".gs");
  removeLeftoverTemps(directory_, name_ + ".bak");
  const std::string path = filePath();
  FileRead main = readFile(path);
  if (main.kind == FileRead::Kind::missing) {
    data_ = Json::object();
    open_ = true;
    dirty_ = true;
    flush();
    return;
  }
  std::optional<Json> decoded;
  if (main.kind == FileRead::Kind::text && !main.text.empty()) decoded = decodeObject(main.text);
  if (accepted(decoded, valid)) {
    data_ = std::move(*decoded);
    open_ = true;
    return;
  }
  const std::string bak = backupPath();
  FileRead backup = readFile(bak);
  std::optional<Json> restored;
  if (backup.kind == FileRead::Kind::text && !backup.text.empty()) restored = decodeObject(backup.text);
  if (decoded) {
    // JSON, with values of the wrong kinds: given up only for a backup the owner accepts;
    // else it stays as it is and its readers fail, as for any value of the wrong kind.
    if (!accepted(restored, valid)) {
      data_ = std::move(*decoded);
      open_ = true;
      return;
    }
    developerLog("Corrupted box, recovering backup file");
    setAside(path);
    data_ = std::move(*restored);
    open_ = true;
    dirty_ = true;
    flush();
    return;
  }
  developerLog("Corrupted box, recovering backup file");
  if (!accepted(restored, valid)) restored.reset();
  const bool backupDamaged = backup.kind == FileRead::Kind::notAFile ||
                             (backup.kind == FileRead::Kind::text && !backup.text.empty() && !restored);
  if (backupDamaged) {
    developerLog("Can not recover Corrupted box");
    setAside(bak);
  }
  // An empty main file holds nothing worth keeping.
  if (main.kind == FileRead::Kind::notAFile || !main.text.empty()) setAside(path);
  lostOnOpen_ = !restored;
  data_ = restored ? std::move(*restored) : Json::object();
  open_ = true;
  dirty_ = true;
  flush();
}

void KvSaveState::failed(const std::string& container, const std::string& reason) {
  failing[container] = reason;
  if (failing.size() == 1) failure.add(reason);
}

void KvSaveState::saved(const std::string& container) {
  if (failing.erase(container) == 0) return;
  failure.add(failing.empty() ? std::nullopt : std::optional<std::string>(failing.begin()->second));
}

KvStore::KvStore(std::function<std::string()> directory)
    : directory_(std::move(directory)), saveState_(std::make_shared<KvSaveState>()) {}
KvStore::KvStore() : KvStore(documentsDirectory) {}

KvStore& KvStore::shared() {
  static KvStore* store = new KvStore();
  return *store;
}

KvContainer& KvStore::container(std::string_view name) {
  auto it = containers_.find(name);
  if (it == containers_.end()) {
    // The folder is fixed when the container is opened; until then it is only a name.
    it = containers_.emplace(std::string(name), std::make_unique<KvContainer>(std::string(name), "")).first;
    it->second->saveState_ = saveState_;
  }
  return *it->second;
}

void KvStore::setFlushFailureHandler(KvContainer::FlushFailureHandler handler) {
  saveState_->onFailure = std::move(handler);
}

Stream<std::optional<std::string>>& KvStore::saveFailure() { return saveState_->failure; }

Task<void> KvStore::open(std::string_view name, KvContainer::Validator valid) {
  KvContainer& c = container(name);
  if (!c.isOpen()) {
    try {
      c.directory_ = directory_();
      c.load(valid);
    } catch (...) {
      c.open_ = false;
      c.dirty_ = false;
      c.data_ = KvContainer::Json::object();
      Completer<void> failed;
      failed.fail(std::current_exception());
      return failed.task();
    }
  }
  return ready();
}

void KvStore::close(std::string_view name) {
  KvContainer& c = container(name);
  if (!c.isOpen()) return;
  c.flushPending();
  c.open_ = false;
  c.lostOnOpen_ = false;
  c.data_ = KvContainer::Json::object();
}

void KvStore::flushPending() {
  for (auto& [name, c] : containers_) c->flushPending();
}

}  // namespace till
