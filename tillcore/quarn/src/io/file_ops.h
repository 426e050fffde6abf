#pragma once
// FileOps: the file operations the record store uses, as plain synchronous POSIX calls. Every
// failure throws std::system_error naming the operation and the path. The methods are virtual
// so that tests can inject failures (a full disk, a failed rename) into real files.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>

namespace till {

class FileOps {
 public:
  FileOps() = default;
  FileOps(const FileOps&) = delete;
  FileOps& operator=(const FileOps&) = delete;
  virtual ~FileOps() = default;

  virtual int open(const std::string& path, int flags, mode_t mode = 0600);
  virtual void close(int fd);
  // Reads up to count bytes at offset; fewer only at the end of the file.
  virtual std::size_t pread(int fd, void* buffer, std::size_t count, uint64_t offset);
  // Writes all count bytes at offset, or throws (some may have reached the file).
  virtual void pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset);
  virtual void truncate(int fd, uint64_t length);
  virtual void fsync(int fd);
  virtual void fdatasync(int fd);
  virtual uint64_t size(int fd);
  virtual void rename(const std::string& from, const std::string& to);
  virtual void unlink(const std::string& path);
  virtual bool exists(const std::string& path);
  virtual void makeDirectories(const std::string& path);
  // Makes a rename or unlink in the directory durable.
  virtual void syncDirectory(const std::string& path);
  // Takes an exclusive lock over the whole file without waiting (open file description
  // locks: they conflict between processes and between descriptors of one process).
  virtual void lockExclusive(int fd, const std::string& path);
  // Whether fd still is the file under path (a lock file may be removed and re-created
  // between our open and our lock).
  virtual bool isSameFile(int fd, const std::string& path);
};

// A descriptor closed when the handle goes; close() reports a failed close.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileOps* ops, int fd) : ops_(ops), fd_(fd) {}
  FileHandle(FileHandle&& o) noexcept : ops_(o.ops_), fd_(std::exchange(o.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  void close();

 private:
  FileOps* ops_ = nullptr;
  int fd_ = -1;
};

}  // namespace till
