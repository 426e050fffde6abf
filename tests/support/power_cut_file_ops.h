#pragma once
// Real files, and what a power cut would leave of them (in the manner of LevelDB's
// fault-injection environment and SQLite's crash tests). Per file it remembers what the disk
// holds since the last fsync or fdatasync: the length then, and the bytes since overwritten
// or cut off. Per directory it remembers the creations, renames and unlinks made since the
// directory was last synced: only a synced directory holds a name durably.
//
// After cut() (or on its own after the operation cutAfter() names) every operation fails
// with EIO, as on a machine that stopped. restoreDurable() then puts the files back as the
// disk would hold them after the cut, and releases the descriptors the stopped process held
// (as its end would): the next engine opens what the disk kept. By default every unsynced
// change is forgotten; with keepSomeUnsynced(seed), each file keeps all, none or a torn
// part of its unsynced bytes and each directory a leading run of its unsynced changes, as
// a real disk may; keepUnsyncedBytes(n) tears every unsynced append at byte n.
//
// Files that exist when first seen count as durable, name and bytes. One object stands for
// one run of the process: after restoreDurable() it fails everything; the next run takes a
// new one.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarn/src/io/file_ops.h"

namespace till::test {

class PowerCutFileOps final : public FileOps {
 public:
  PowerCutFileOps() = default;
  ~PowerCutFileOps() override;

  // The cut comes after this many more counted operations (writes, truncations, syncs,
  // creations, renames, unlinks, opens, closes): the next one fails. Only the operations of
  // the thread that made this object, and the data syncs (a flush's worker), are counted, so
  // that a seed cuts at about the same place in every run; another thread's (a compaction's
  // worker) fail from the cut on.
  void cutAfter(std::uint64_t operations);
  void cut();
  bool isCut() const;
  // The counted operations so far (the cut's place, for a failure's message).
  std::uint64_t operations() const;
  void keepSomeUnsynced(unsigned seed);
  // Each file keeps the first `bytes` of what was appended to it since its last sync (a write
  // torn at that byte); overwrites and names are undone.
  void keepUnsyncedBytes(std::uint64_t bytes);
  void restoreDurable();

  int open(const std::string& path, int flags, mode_t mode) override;
  void close(int fd) override;
  std::size_t pread(int fd, void* buffer, std::size_t count, uint64_t offset) override;
  void pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) override;
  void truncate(int fd, uint64_t length) override;
  void fsync(int fd) override;
  void fdatasync(int fd) override;
  uint64_t size(int fd) override;
  void rename(const std::string& from, const std::string& to) override;
  void unlink(const std::string& path) override;
  bool exists(const std::string& path) override;
  void makeDirectories(const std::string& path) override;
  void syncDirectory(const std::string& path) override;
  void lockExclusive(int fd, const std::string& path) override;
  bool isSameFile(int fd, const std::string& path) override;

 private:
  // One file's bytes, held open by a descriptor of its own (so an unlinked or replaced file
  // can still be put back), and what of them is durable.
  struct Inode {
    dev_t dev = 0;
    ino_t ino = 0;
    int held = -1;
    uint64_t durableSize = 0;
    // The durable bytes of each block changed since the last sync (block index -> bytes).
    std::map<uint64_t, std::vector<uint8_t>> savedBlocks;
  };
  using InodePtr = std::shared_ptr<Inode>;
  // One change of a directory: each name it touched, with the file the name had before.
  using NameChange = std::vector<std::pair<std::string, InodePtr>>;

  // Counts a mutating operation; throws when the machine has stopped.
  void step(const char* what);
  void checkRunning(const char* what) const;
  InodePtr inodeOf(int fd) const;
  // The file under the path as first seen (durable, name and bytes), or nullptr.
  InodePtr seePath(const std::string& path);
  InodePtr registerOpen(int fd, uint64_t durableSize);
  void saveBlocks(Inode& inode, uint64_t from, uint64_t to);
  void synced(Inode& inode);
  void restoreBytes(Inode& inode);
  void restoreNames();

  mutable std::recursive_mutex lock_;
  const std::thread::id loopThread_ = std::this_thread::get_id();
  std::uint64_t operations_ = 0;
  std::optional<std::uint64_t> cutAt_;
  bool cut_ = false;
  bool restored_ = false;
  std::optional<std::mt19937> random_;
  std::optional<std::uint64_t> keepBytes_;
  std::map<std::pair<dev_t, ino_t>, InodePtr> inodes_;
  std::map<int, InodePtr> fds_;                                     // the descriptors the process opened
  std::map<std::string, InodePtr> names_;                           // what each seen name holds now
  std::map<std::string, std::vector<NameChange>> unsyncedChanges_;  // per directory, in order
};

}  // namespace till::test
