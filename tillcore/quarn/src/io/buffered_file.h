#pragma once
// The buffered reader and writer compaction copies frames through: the reader reads the data
// file forward in blocks of at least 64000 bytes, the writer writes the compaction file in
// blocks of at least 64000 bytes (except the last).

#include <cstdint>
#include <vector>

#include "quarn/src/io/file_ops.h"

namespace till {

// Both work in a buffer their owner keeps.
class BufferedFileReader {
 public:
  BufferedFileReader(FileOps& ops, int fd, std::vector<uint8_t>& buffer, std::size_t bufferSize);

  // Makes at least count unread bytes available when the file has them; gives the number
  // of unread bytes now buffered.
  std::size_t loadBytes(std::size_t count);
  // The next count buffered bytes, which then count as read; valid until the next load.
  const uint8_t* viewBytes(std::size_t count);
  // Moves the read position forward to a file offset (at or after offset()); a gap beyond
  // the buffer is skipped without reading it.
  void seek(uint64_t fileOffset);

  std::size_t remaining() const { return filled_ - position_; }
  // File offset of the next unread byte.
  uint64_t offset() const { return filePosition_ - remaining(); }

 private:
  FileOps& ops_;
  int fd_;
  std::vector<uint8_t>& buffer_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  uint64_t filePosition_ = 0;
};

class BufferedFileWriter {
 public:
  BufferedFileWriter(FileOps& ops, int fd, std::vector<uint8_t>& buffer, std::size_t maxBufferSize);

  void write(const uint8_t* bytes, std::size_t count);
  void flush();
  uint64_t written() const { return fileOffset_ + buffer_.size(); }

 private:
  FileOps& ops_;
  int fd_;
  std::size_t maxBufferSize_;
  std::vector<uint8_t>& buffer_;
  uint64_t fileOffset_ = 0;
};

}  // namespace till
