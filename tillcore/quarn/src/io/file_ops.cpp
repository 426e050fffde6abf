/*
 * Wraps POSIX calls so that a failure becomes an exception built from errno. The read and write
 * loops turn partial transfers into whole ones by moving pointer, count and offset together.
 * FileHandle owns one descriptor, with -1 meaning none, and passes ownership on by move. Replacing
 * a file durably takes a sync of its contents, then rename, then syncDirectory.
 */
#include "quarn/src/io/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace till {
namespace {

// Reads errno, so it must run before another system call can overwrite it.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

std::string fdName(int fd) { return "(descriptor " + std::to_string(fd) + ")"; }

}  // namespace

int FileOps::open(const std::string& path, int flags, mode_t mode) {
  int fd;
  // O_CLOEXEC keeps the descriptor from leaking into programs started with exec.
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("Cannot open", path);
  return fd;
}

void FileOps::close(int fd) {
  // EINTR is neither retried nor reported: on Linux the descriptor is already released, and a
  // second close could hit a number that has been reused.
  if (::close(fd) != 0 && errno != EINTR) fail("Cannot close", fdName(fd));
}

std::size_t FileOps::pread(int fd, void* buffer, std::size_t count, uint64_t offset) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::pread(fd, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read", fdName(fd));
    }
    // Zero means end of file, so the caller gets the shorter count.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void FileOps::pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) {
  std::size_t done = 0;
  const auto* p = static_cast<const char*>(bytes);
  while (done < count) {
    ssize_t n = ::pwrite(fd, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", fdName(fd));
    }
    // If 4096 of 10000 bytes were taken, the next round writes the other 5904 at offset + 4096.
    done += static_cast<std::size_t>(n);
  }
}

void FileOps::truncate(int fd, uint64_t length) {
  int r;
  do r = ::ftruncate(fd, static_cast<off_t>(length));
  while (r != 0 && errno == EINTR);
  if (r != 0) fail("Cannot truncate", fdName(fd));
}

void FileOps::fsync(int fd) {
  if (::fsync(fd) != 0) fail("Cannot sync", fdName(fd));
}

void FileOps::fdatasync(int fd) {
  if (::fdatasync(fd) != 0) fail("Cannot sync", fdName(fd));
}

uint64_t FileOps::size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) fail("Cannot stat", fdName(fd));
  return static_cast<uint64_t>(st.st_size);
}

void FileOps::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("Cannot rename " + from + " to", to);
}

void FileOps::unlink(const std::string& path) {
  if (::unlink(path.c_str()) != 0) fail("Cannot delete", path);
}

bool FileOps::exists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  // ENOTDIR means a parent in the path is not a directory, so nothing can exist there.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  fail("Cannot stat", path);
}

void FileOps::makeDirectories(const std::string& path) {
  // Each missing parent in turn, like mkdir -p.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    // For "/a/b" this creates "/a" and then "/a/b"; starting at 1 skips the leading slash.
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) fail("Cannot create directory", part);
  }
  // EEXIST is also reported for a plain file, so the final path is checked to be a directory.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("Cannot create directory", path);
  if (!S_ISDIR(st.st_mode)) {
    // stat succeeded, so errno has to be set by hand for fail.
    errno = ENOTDIR;
    fail("Cannot create directory", path);
  }
}

void FileOps::syncDirectory(const std::string& path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY);
  int r = ::fsync(fd);
  // Saved because close may change errno before the failure is reported.
  int err = errno;
  ::close(fd);
  if (r != 0) {
    errno = err;
    fail("Cannot sync directory", path);
  }
}

void FileOps::lockExclusive(int fd, const std::string& path) {
  // Zeroed because open file description locks require l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) fail("Cannot lock", path);
}

bool FileOps::isSameFile(int fd, const std::string& path) {
  struct stat a, b;
  if (::fstat(fd, &a) != 0) fail("Cannot stat", fdName(fd));
  if (::stat(path.c_str(), &b) != 0) {
    if (errno == ENOENT) return false;
    fail("Cannot stat", path);
  }
  // An inode number is unique only within its device, so both are compared.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    // Calls the system directly and ignores the result, as a noexcept operator must not throw.
    if (fd_ >= 0) ::close(fd_);
    ops_ = o.ops_;
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

void FileHandle::close() {
  if (fd_ < 0) return;
  // Cleared first, so that if close throws, the destructor does not close the same number again.
  int fd = std::exchange(fd_, -1);
  ops_->close(fd);
}

}  // namespace till
