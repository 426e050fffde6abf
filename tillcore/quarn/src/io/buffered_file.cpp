/*
 * Turns many small reads and writes into few large pread and pwrite calls. In the reader, unread
 * bytes lie between position_ and filled_, and filePosition_ is the file offset just past the last
 * buffered byte. A caller runs loadBytes first and then takes bytes with viewBytes, which does no
 * reading. The writer collects bytes until its limit is reached; its owner calls flush once more
 * for the tail.
 */
#include "quarn/src/io/buffered_file.h"

#include <cstring>

namespace till {

BufferedFileReader::BufferedFileReader(FileOps& ops, int fd, std::vector<uint8_t>& buffer,
                                       std::size_t bufferSize)
    : ops_(ops), fd_(fd), buffer_(buffer) {
  if (buffer_.size() < bufferSize) buffer_.resize(bufferSize);
}

std::size_t BufferedFileReader::loadBytes(std::size_t count) {
  std::size_t left = remaining();
  if (left >= count) return left;
  if (buffer_.size() < count) {
    std::vector<uint8_t> bigger(count);
    // Only the unread tail moves, to the front. Replacing or shifting the storage ends pointers
    // from viewBytes.
    std::memcpy(bigger.data(), buffer_.data() + position_, left);
    buffer_ = std::move(bigger);
  } else {
    std::memmove(buffer_.data(), buffer_.data() + position_, left);
  }
  position_ = 0;
  // With 10 unread bytes in a 64000-byte buffer, loadBytes(100) asks for 63990 more, filling the
  // buffer.
  std::size_t got = ops_.pread(fd_, buffer_.data() + left, buffer_.size() - left, filePosition_);
  filled_ = left + got;
  filePosition_ += got;
  return filled_;
}

void BufferedFileReader::seek(uint64_t fileOffset) {
  uint64_t skip = fileOffset - offset();
  if (skip <= remaining()) {
    position_ += static_cast<std::size_t>(skip);
    return;
  }
  filled_ = position_ = 0;
  filePosition_ = fileOffset;
}

// count must not exceed remaining().
const uint8_t* BufferedFileReader::viewBytes(std::size_t count) {
  const uint8_t* p = buffer_.data() + position_;
  position_ += count;
  return p;
}

BufferedFileWriter::BufferedFileWriter(FileOps& ops, int fd, std::vector<uint8_t>& buffer,
                                       std::size_t maxBufferSize)
    : ops_(ops), fd_(fd), maxBufferSize_(maxBufferSize), buffer_(buffer) {
  buffer_.clear();
  buffer_.reserve(maxBufferSize);
}

void BufferedFileWriter::write(const uint8_t* bytes, std::size_t count) {
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (buffer_.size() >= maxBufferSize_) flush();
}

void BufferedFileWriter::flush() {
  if (buffer_.empty()) return;
  ops_.pwrite(fd_, buffer_.data(), buffer_.size(), fileOffset_);
  // Advances only after pwrite returns; if that throws, buffer and offset stay as they were.
  fileOffset_ += buffer_.size();
  buffer_.clear();
}

}  // namespace till
