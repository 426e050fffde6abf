/*
 * Passes file operations through to the real file system while recording how to undo whatever has
 * not been synced. Before a durable byte is changed, its block is saved; each change of a name is
 * logged under its directory; a sync drops the matching records. After the cut, restoreDurable()
 * rolls back first the bytes and then the names, and detaches the old descriptors. A file is known
 * by device and inode number, so its record follows it through renames. One recursive mutex guards
 * all of this state.
 */
#include "support/power_cut_file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace till::test {
namespace {

constexpr uint64_t kPowerCutBlock = 4096;

[[noreturn]] void cutStoppedError(const char* what) {
  throw std::system_error(EIO, std::generic_category(), std::string("The power is cut: ") + what);
}

// Takes the reason from errno, so call it straight after the failed system call.
[[noreturn]] void cutHarnessError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "Power-cut harness: " + what);
}

// Gives one spelling per path, since names and directories are map keys: "box/./log/" becomes
// "box/log". It works on the text alone, so links are not resolved.
std::string cutNormalPath(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// A bare file name belongs to ".", the same key that syncDirectory(".") clears.
std::string cutParentOf(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

void cutReadAllAt(int fd, uint8_t* into, std::size_t count, uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // An end of file counts as a failure too: callers ask only for bytes the file should hold.
    if (n <= 0) cutHarnessError("cannot read a file's durable bytes");
    done += static_cast<std::size_t>(n);
  }
}

void cutWriteAllAt(int fd, const uint8_t* bytes, std::size_t count, uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cutHarnessError("cannot put a file's durable bytes back");
    done += static_cast<std::size_t>(n);
  }
}

std::vector<uint8_t> cutWholeFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) cutHarnessError("cannot stat a kept file");
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (!bytes.empty()) cutReadAllAt(fd, bytes.data(), bytes.size(), 0);
  return bytes;
}

}  // namespace

PowerCutFileOps::~PowerCutFileOps() {
  for (auto& [key, inode] : inodes_)
    if (inode->held >= 0) ::close(inode->held);
}

void PowerCutFileOps::cutAfter(std::uint64_t operations) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  // Counted from now: with 10 operations done, cutAfter(3) sets 13, so three more succeed and the
  // fourth fails. Zero fails the very next one.
  cutAt_ = operations_ + operations;
}

void PowerCutFileOps::cut() {
  std::lock_guard<std::recursive_mutex> held(lock_);
  cut_ = true;
}

bool PowerCutFileOps::isCut() const {
  std::lock_guard<std::recursive_mutex> held(lock_);
  return cut_;
}

std::uint64_t PowerCutFileOps::operations() const {
  std::lock_guard<std::recursive_mutex> held(lock_);
  return operations_;
}

void PowerCutFileOps::keepSomeUnsynced(unsigned seed) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  random_.emplace(seed);
}

void PowerCutFileOps::keepUnsyncedBytes(std::uint64_t bytes) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  keepBytes_ = bytes;
}

void PowerCutFileOps::checkRunning(const char* what) const {
  if (cut_ || restored_) cutStoppedError(what);
}

void PowerCutFileOps::step(const char* what) {
  // Checked before the thread is looked at, so uncounted operations of other threads fail after
  // the cut as well.
  checkRunning(what);
  // The box's flush syncs on a worker, in its turn among the loop's writes: it counts too. A
  // compaction's worker (fsync, directory syncs, its copy) does not.
  if (std::this_thread::get_id() != loopThread_ && std::string_view(what) != "fdatasync") return;
  // Tested before counting, so the operation that meets the cut is neither performed nor counted.
  if (cutAt_ && operations_ >= *cutAt_) {
    cut_ = true;
    cutStoppedError(what);
  }
  ++operations_;
}

// Null for a descriptor that is not a tracked regular file; callers then record nothing.
PowerCutFileOps::InodePtr PowerCutFileOps::inodeOf(int fd) const {
  auto it = fds_.find(fd);
  return it == fds_.end() ? nullptr : it->second;
}

PowerCutFileOps::InodePtr PowerCutFileOps::seePath(const std::string& path) {
  // A name already seen is answered from the map, where null means it was unlinked or renamed
  // away.
  if (auto it = names_.find(path); it != names_.end()) return it->second;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Two paths to the same file share one record, and so one set of saved bytes.
  auto key = std::make_pair(st.st_dev, st.st_ino);
  InodePtr& inode = inodes_[key];
  if (!inode) {
    inode = std::make_shared<Inode>();
    inode->dev = st.st_dev;
    inode->ino = st.st_ino;
    inode->durableSize = static_cast<uint64_t>(st.st_size);
    // Opened for reading and writing: saveBlocks() reads the old bytes through it and
    // restoreBytes() writes them back.
    inode->held = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (inode->held < 0) cutHarnessError("cannot hold " + path);
    fds_.erase(inode->held);  // a number freed behind our back, now ours
  }
  names_[path] = inode;
  return inode;
}

// The given size is used only for a file not met before; a known one keeps its record. open()
// passes 0, because a file that seePath() did not find has just been created and nothing of it is
// durable.
PowerCutFileOps::InodePtr PowerCutFileOps::registerOpen(int fd, uint64_t durableSize) {
  struct stat st;
  if (::fstat(fd, &st) != 0) cutHarnessError("cannot stat a new descriptor");
  if (!S_ISREG(st.st_mode)) return nullptr;
  InodePtr& inode = inodes_[std::make_pair(st.st_dev, st.st_ino)];
  if (!inode) {
    inode = std::make_shared<Inode>();
    inode->dev = st.st_dev;
    inode->ino = st.st_ino;
    inode->durableSize = durableSize;
    // Through /proc: a description of its own, which shares no lock with the process's.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    inode->held = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    if (inode->held < 0) cutHarnessError("cannot hold a new file");
    fds_.erase(inode->held);
  }
  fds_[fd] = inode;
  return inode;
}

// Must run before the bytes change. With 10000 durable bytes, a write from 5000 to 9000 saves
// block 1 (4096 to 8192) and block 2 (8192 to 10000, cut short at the durable end). Bytes past the
// durable size are not saved, as a cut may lose them.
void PowerCutFileOps::saveBlocks(Inode& inode, uint64_t from, uint64_t to) {
  to = std::min(to, inode.durableSize);
  if (from >= to) return;
  for (uint64_t block = from / kPowerCutBlock; block * kPowerCutBlock < to; ++block) {
    // The first copy since the last sync is the durable one; by now the file may hold newer bytes
    // there.
    if (inode.savedBlocks.contains(block)) continue;
    const uint64_t start = block * kPowerCutBlock;
    const uint64_t end = std::min(start + kPowerCutBlock, inode.durableSize);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(end - start));
    cutReadAllAt(inode.held, bytes.data(), bytes.size(), start);
    inode.savedBlocks.emplace(block, std::move(bytes));
  }
}

void PowerCutFileOps::synced(Inode& inode) {
  struct stat st;
  if (::fstat(inode.held, &st) != 0) cutHarnessError("cannot stat a synced file");
  // What the file holds now becomes the state to return to, so the older copies are dropped.
  inode.durableSize = static_cast<uint64_t>(st.st_size);
  inode.savedBlocks.clear();
}

int PowerCutFileOps::open(const std::string& given, int flags, mode_t mode) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("open");
  const std::string path = cutNormalPath(given);
  // Looked up before the real open, which could create the file or empty it; afterwards a new file
  // could not be told from an old one.
  InodePtr before = seePath(path);
  if (before && (flags & O_TRUNC)) saveBlocks(*before, 0, before->durableSize);
  int fd = FileOps::open(path, flags, mode);
  // The system reuses descriptor numbers, and registerOpen() stores nothing for a directory or
  // device, so an old entry would otherwise stay.
  fds_.erase(fd);
  InodePtr inode = registerOpen(fd, 0);
  if (inode && inode != before) {
    // A new file: its name is durable once its directory is synced.
    names_[path] = inode;
    unsyncedChanges_[cutParentOf(path)].push_back(NameChange{{path, before}});
  }
  return fd;
}

void PowerCutFileOps::close(int fd) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  fds_.erase(fd);
  if (cut_ || restored_) {
    ::close(fd);  // a stopped process's descriptors go with it
    cutStoppedError("close");
  }
  step("close");
  FileOps::close(fd);
}

std::size_t PowerCutFileOps::pread(int fd, void* buffer, std::size_t count, uint64_t offset) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  checkRunning("read");
  return FileOps::pread(fd, buffer, count, offset);
}

void PowerCutFileOps::pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("write");
  // Saved first, since the write destroys the old bytes.
  if (InodePtr inode = inodeOf(fd)) saveBlocks(*inode, offset, offset + count);
  FileOps::pwrite(fd, bytes, count, offset);
}

void PowerCutFileOps::truncate(int fd, uint64_t length) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("truncate");
  // Saves the durable tail about to be cut off. Growing the file, or cutting only unsynced bytes,
  // gives an empty range.
  if (InodePtr inode = inodeOf(fd)) saveBlocks(*inode, length, inode->durableSize);
  FileOps::truncate(fd, length);
}

void PowerCutFileOps::fsync(int fd) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("fsync");
  FileOps::fsync(fd);
  // Recorded only once the real sync has returned; if it throws, the bytes still count as
  // unsynced.
  if (InodePtr inode = inodeOf(fd)) synced(*inode);
}

void PowerCutFileOps::fdatasync(int fd) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("fdatasync");
  FileOps::fdatasync(fd);
  if (InodePtr inode = inodeOf(fd)) synced(*inode);
}

uint64_t PowerCutFileOps::size(int fd) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  checkRunning("stat");
  return FileOps::size(fd);
}

void PowerCutFileOps::rename(const std::string& givenFrom, const std::string& givenTo) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("rename");
  const std::string from = cutNormalPath(givenFrom), to = cutNormalPath(givenTo);
  // Both names are looked up before the rename, while each still leads to its own file.
  InodePtr moved = seePath(from);
  InodePtr replaced = seePath(to);
  FileOps::rename(from, to);
  // Within one directory both names form one change, undone or kept together. Across two
  // directories each gets its own half, because each is synced separately and a cut can keep one
  // without the other.
  if (cutParentOf(from) == cutParentOf(to)) {
    unsyncedChanges_[cutParentOf(to)].push_back(NameChange{{to, replaced}, {from, moved}});
  } else {
    unsyncedChanges_[cutParentOf(to)].push_back(NameChange{{to, replaced}});
    unsyncedChanges_[cutParentOf(from)].push_back(NameChange{{from, moved}});
  }
  names_[to] = moved;
  names_[from] = nullptr;
}

void PowerCutFileOps::unlink(const std::string& given) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("unlink");
  const std::string path = cutNormalPath(given);
  // Looking the file up also makes sure a descriptor holds it, so its bytes outlive the name.
  InodePtr gone = seePath(path);
  FileOps::unlink(path);
  unsyncedChanges_[cutParentOf(path)].push_back(NameChange{{path, gone}});
  names_[path] = nullptr;
}

bool PowerCutFileOps::exists(const std::string& path) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  checkRunning("stat");
  return FileOps::exists(path);
}

void PowerCutFileOps::makeDirectories(const std::string& path) {
  // Folders are taken as durable: the box's folder exists before any till runs.
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("mkdir");
  FileOps::makeDirectories(path);
}

void PowerCutFileOps::syncDirectory(const std::string& given) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  step("sync directory");
  const std::string path = cutNormalPath(given);
  // Not through open(): the folder's own descriptor is no file of the box.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw std::system_error(err, std::generic_category(), "Cannot sync directory " + path);
  }
  ::close(fd);
  unsyncedChanges_.erase(path);
}

void PowerCutFileOps::lockExclusive(int fd, const std::string& path) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  checkRunning("lock");
  FileOps::lockExclusive(fd, path);
}

bool PowerCutFileOps::isSameFile(int fd, const std::string& path) {
  std::lock_guard<std::recursive_mutex> held(lock_);
  checkRunning("stat");
  return FileOps::isSameFile(fd, path);
}

void PowerCutFileOps::restoreBytes(Inode& inode) {
  struct stat st;
  if (::fstat(inode.held, &st) != 0) cutHarnessError("cannot stat a kept file");
  const uint64_t now = static_cast<uint64_t>(st.st_size);
  uint64_t length = inode.durableSize;
  bool keepOverwrites = false;
  // With 100 durable bytes, 150 now and 20 to keep, the length becomes 120; with 80 to keep it
  // stays 150. For a file that has not grown, the random choice below applies if a seed was set.
  if (keepBytes_ && now > inode.durableSize) {
    length = inode.durableSize + std::min(*keepBytes_, now - inode.durableSize);
  } else if (random_) {
    // All of it reached the disk, none, or a torn part of what was appended.
    const int pick = static_cast<int>((*random_)() % 3);
    if (pick == 1) return;
    if (pick == 2 && now > inode.durableSize) {
      // The added 1 makes both ends possible: from 100 durable and 150 now, the length falls
      // anywhere from 100 to 150.
      length = inode.durableSize + (*random_)() % (now - inode.durableSize + 1);
      keepOverwrites = true;
    }
  }
  // This can also lengthen a file that was truncated below its durable size; the saved blocks then
  // fill the gap.
  if (::ftruncate(inode.held, static_cast<off_t>(length)) != 0) cutHarnessError("cannot cut a file back");
  for (const auto& [block, bytes] : inode.savedBlocks) {
    // In a torn file each overwritten block is kept or undone by its own coin toss.
    if (keepOverwrites && block * kPowerCutBlock + bytes.size() <= now && (*random_)() % 2 == 0) continue;
    cutWriteAllAt(inode.held, bytes.data(), bytes.size(), block * kPowerCutBlock);
  }
  inode.savedBlocks.clear();
}

void PowerCutFileOps::restoreNames() {
  // What each touched name holds on the disk: its changes since the last sync of its folder
  // undone, newest first (with a random disk, a leading run of them is kept).
  std::map<std::string, InodePtr> durable;
  for (auto& [directory, changes] : unsyncedChanges_) {
    // From 0 to all of the changes are kept. With 4 changes and 2 kept, the loop undoes index 3,
    // then 2.
    std::size_t kept = random_ ? (*random_)() % (changes.size() + 1) : 0;
    for (std::size_t i = changes.size(); i-- > kept;) {
      // Later assignments win, so a name ends with what it held before its oldest undone change.
      // After creating "tmp" and renaming it over "data", undoing both gives "data" its old file
      // and leaves "tmp" with none.
      for (const auto& [path, before] : changes[i]) durable[path] = before;
    }
  }
  unsyncedChanges_.clear();
  for (const auto& [path, inode] : durable) {
    auto now = names_.find(path);
    // The name already leads to the right file, so that file stays and no copy is made.
    if (now != names_.end() && now->second == inode) continue;
    // A name that is already gone is fine, as after an undone unlink.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) cutHarnessError("cannot undo " + path);
    if (!inode) continue;
    // The file comes back under its old name as a copy: the disk's old entry held it.
    std::vector<uint8_t> bytes = cutWholeFile(inode->held);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) cutHarnessError("cannot put back " + path);
    if (!bytes.empty()) cutWriteAllAt(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
  }
}

void PowerCutFileOps::restoreDurable() {
  std::lock_guard<std::recursive_mutex> held(lock_);
  cut_ = true;
  if (restored_) return;
  restored_ = true;
  // Bytes go before names, because restoreNames() copies files back from the held descriptors and
  // must find them already rolled back.
  for (auto& [key, inode] : inodes_) restoreBytes(*inode);
  restoreNames();
  for (auto& [key, inode] : inodes_) {
    ::close(inode->held);
    inode->held = -1;
  }
  // The stopped process's descriptors end with it (its locks too). A descriptor still held
  // by an object of that run becomes /dev/null, so that object's later close is harmless.
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) cutHarnessError("cannot open /dev/null");
  for (const auto& [fd, inode] : fds_) {
    struct stat st;
    // The number may since have been closed and given to something else; only a descriptor that
    // still leads to the recorded file is replaced.
    if (::fstat(fd, &st) != 0 || st.st_dev != inode->dev || st.st_ino != inode->ino) continue;
    ::dup2(null, fd);
  }
  ::close(null);
  fds_.clear();
  names_.clear();
  inodes_.clear();
}

}  // namespace till::test
