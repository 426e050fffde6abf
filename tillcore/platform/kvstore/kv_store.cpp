#include "platform/kvstore/kv_store.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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

void writeAllAt(int fd, std::string_view text, const std::string& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failIo("Cannot write settings file", path);
    }
    done += static_cast<std::size_t>(n);
  }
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
  std::string path = filePath();
  {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
    if (fd.get() < 0) failIo("Cannot open settings file", path);
    while (::flock(fd.get(), LOCK_EX) < 0) {
      if (errno != EINTR) failIo("Cannot lock settings file", path);
    }
    writeAllAt(fd.get(), text, path);
    if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) < 0)
      failIo("Cannot write settings file", path);
    ::flock(fd.get(), LOCK_UN);
  }
  std::string backup = backupPath();
  {
    Fd fd(::open(backup.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    if (fd.get() < 0) failIo("Cannot open settings file", backup);
    writeAllAt(fd.get(), text, backup);
  }
  // Still dirty on failure (the throws above), so the next flush tries again.
  dirty_ = false;
  ++flushes_;
}

void KvContainer::load() {
  if (g_mkdir_with_parents(directory_.c_str(), 0700) != 0) failIo("Cannot create folder", directory_);
  std::string path = filePath();
  std::string text;
  {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
    if (fd.get() < 0) failIo("Cannot open settings file", path);
    text = readAll(fd.get(), path);
  }
  if (text.empty()) {
    data_ = Json::object();
    open_ = true;
    dirty_ = true;
    flush();
    return;
  }
  if (auto decoded = decodeObject(text)) {
    data_ = std::move(*decoded);
    open_ = true;
    return;
  }
  developerLog("Corrupted box, recovering backup file");
  std::string backup;
  {
    std::string bak = backupPath();
    Fd fd(::open(bak.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) {
      backup = readAll(fd.get(), bak);
    } else if (errno != ENOENT) {
      failIo("Cannot open settings file", bak);
    }
  }
  data_ = Json::object();
  if (!backup.empty()) {
    if (auto decoded = decodeObject(backup)) {
      data_ = std::move(*decoded);
    } else {
      developerLog("Can not recover Corrupted box");
    }
  }
  open_ = true;
  dirty_ = true;
  flush();
}

KvStore::KvStore(std::function<std::string()> directory) : directory_(std::move(directory)) {}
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
  }
  return *it->second;
}

Task<void> KvStore::open(std::string_view name) {
  KvContainer& c = container(name);
  if (!c.isOpen()) {
    try {
      c.directory_ = directory_();
      c.load();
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

void KvStore::flushPending() {
  for (auto& [name, c] : containers_) c->flushPending();
}

}  // namespace till
