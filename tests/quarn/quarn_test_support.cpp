/*
 * Gives the tests byte and frame helpers, file operations that can be stopped or made to fail, and
 * a fixture that runs boxes over them in a temporary folder. Each overridden file operation goes
 * through one check before the real call: it may block there until released, is then recorded, and
 * may then throw. The fixture hands the same operations object to every engine it creates, so
 * rules and recorded calls outlast a reopen. Rules are set from the test's thread while a worker
 * may be inside the check, hence the locks.
 */
#include "quarn_test_support.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/async/loop.h"
#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/binary_writer_impl.h"

namespace till::test {

// Spaces and newlines are dropped first, so "AA BB" becomes the digits AABB and then the bytes
// 0xAA, 0xBB. Digits are taken in pairs; a single one left at the end adds no byte.
Bytes hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != '\n') digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The high four bits come first: 0xAB gives index 10, 'A', then 11, 'B'. Bytes are parted by
// single spaces, a form hex() reads back.
std::string toHex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

Bytes fileBytes(const std::string& path) {
  std::string s = readFile(path);
  return Bytes(s.begin(), s.end());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds a frame's bytes without a box, so a test can lay out a data file by hand.
Bytes encodeFrame(const Frame& frame) {
  BinaryWriterImpl writer(Quarn());
  writer.writeFrame(frame);
  return writer.toBytes();
}

Bytes encodeValue(const QuarnValue& value) {
  BinaryWriterImpl writer(Quarn());
  writer.write(value);
  return writer.toBytes();
}

QuarnValue decodeValue(const Bytes& bytes) {
  BinaryReaderImpl reader(bytes.data(), bytes.size(), Quarn());
  QuarnValue v = reader.read();
  // A value that decodes but leaves bytes over fails the test, though the value is still returned.
  EXPECT_EQ(reader.availableBytes(), 0u) << "bytes left after the value";
  return v;
}

void FaultyFileOps::holdWhen(Rule rule) {
  std::lock_guard<std::mutex> held(gateLock_);
  holdRule_ = std::move(rule);
}

void FaultyFileOps::release() {
  std::lock_guard<std::mutex> held(gateLock_);
  holdRule_ = nullptr;
  // Waiters watch this counter and not holding_, so a new hold that starts right after the release
  // cannot put a woken thread back to sleep.
  ++releases_;
  holding_ = false;
  gate_.notify_all();
}

void FaultyFileOps::check(const std::string& call, const std::string& path) {
  {
    // The gate has its own lock, given up during the wait, so a held worker does not stop the
    // loop's own operations from passing.
    std::unique_lock<std::mutex> held(gateLock_);
    if (holdRule_ && holdRule_(call, path)) {
      holding_ = true;
      // With releases_ at 0 the thread sleeps until it reads 1; a spurious wakeup finds 0 and
      // sleeps on.
      int seen = releases_;
      gate_.wait(held, [&] { return releases_ != seen; });
    }
  }
  std::lock_guard<std::recursive_mutex> held(lock);
  // Recorded before the fail rule is asked, so calls also lists operations that failed. A held one
  // appears only after its release.
  calls.push_back(call + " " + path);
  if (rule_ && rule_(call, path)) {
    throw std::system_error(errno_, std::generic_category(), "Injected " + call + " failure " + path);
  }
}

int FaultyFileOps::open(const std::string& path, int flags, mode_t mode) {
  check("open", path);
  return FileOps::open(path, flags, mode);
}

void FaultyFileOps::close(int fd) {
  check("close", "");
  FileOps::close(fd);
}

void FaultyFileOps::pwrite(int fd, const void* bytes, std::size_t count, uint64_t offset) {
  try {
    check("pwrite", "");
  } catch (...) {
    // Imitates a torn write: with partialBytes 10 and a count of 100, the first 10 bytes reach the
    // file and the error still goes out. At 0 nothing is written.
    if (partialBytes) FileOps::pwrite(fd, bytes, std::min(partialBytes, count), offset);
    throw;
  }
  FileOps::pwrite(fd, bytes, count, offset);
}

void FaultyFileOps::truncate(int fd, uint64_t length) {
  check("truncate", "");
  FileOps::truncate(fd, length);
}

void FaultyFileOps::fsync(int fd) {
  check("fsync", "");
  FileOps::fsync(fd);
}

void FaultyFileOps::fdatasync(int fd) {
  check("fdatasync", "");
  FileOps::fdatasync(fd);
}

void FaultyFileOps::rename(const std::string& from, const std::string& to) {
  check("rename", from);
  FileOps::rename(from, to);
}

void FaultyFileOps::unlink(const std::string& path) {
  check("unlink", path);
  FileOps::unlink(path);
}

void FaultyFileOps::syncDirectory(const std::string& path) {
  check("syncDirectory", path);
  FileOps::syncDirectory(path);
}

QuarnTest::QuarnTest() {
  engine = std::make_unique<QuarnImpl>();
  engine->init(dir.path(), ops);
}

QuarnTest::~QuarnTest() {
  // Boxes left open release their locks before the folder goes.
  for (const char* name : {"mybox", "other"}) {
    if (engine && engine->isBoxOpen(name)) await(engine->box(name)->close());
  }
  engine.reset();
  // Work still queued runs now, while the folder and the file operations exist.
  runPendingWork();
}

std::shared_ptr<BoxImpl> QuarnTest::open(const std::string& name) { return await(engine->openBox(name)); }

// A new engine starts with no boxes in memory, so what the test reads next comes from the file.
// The old box is closed first to give up its lock.
std::shared_ptr<BoxImpl> QuarnTest::reopen(const std::string& name) {
  if (engine->isBoxOpen(name)) await(engine->box(name)->close());
  engine = std::make_unique<QuarnImpl>();
  engine->init(dir.path(), ops);
  return open(name);
}

std::vector<std::string> QuarnTest::setAsideFiles() const {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    // The closing dash keeps out the unfinished "mybox.quarn.damaged.tmp".
    if (name.rfind("mybox.quarn.damaged-", 0) == 0) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

int QuarnTest::countLines(const std::string& line) const {
  return static_cast<int>(std::count(console.lines().begin(), console.lines().end(), line));
}

}  // namespace till::test
