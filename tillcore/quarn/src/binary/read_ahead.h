#pragma once
// ReadAhead: the rest of a large box file read and checked on a worker, at most two stretches
// ahead of the thread that decodes them. That thread takes the stretches in order (next) and
// makes the memory of the worker's blocks (see BlockReader::stock); when no worker has started
// by the time it needs the next stretch, it reads every stretch itself. The two sides run as
// besideOnWorker's two parts: readBeside on the worker, next and stop on the decoding thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "quarn/src/binary/block_reader.h"
#include "quarn/src/binary/load_block.h"

namespace till {

class ReadAhead {
 public:
  // Stretches of at least stretchBytes, read by reader (which nobody else reads meanwhile).
  ReadAhead(BlockReader& reader, uint64_t stretchBytes);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The worker's side: reads stretches until the file is read or stop() was called; a failed
  // read ends it and fails the next next(). Does nothing once the decoding side reads itself.
  void readBeside();
  // The decoding side: the next stretch, nothing after the last; rethrows a failed read.
  std::optional<std::vector<BlockReader::Block>> next();
  // The decoding side is done (the file may not be): the worker reads no more.
  void stop();

 private:
  enum class Reading { NotYet, OnWorker, Here };
  static constexpr std::size_t kAhead = 2;

  BlockReader& reader_;
  const uint64_t stretchBytes_;
  const std::size_t spareBlocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_:
  Reading reading_ = Reading::NotYet;
  std::deque<std::vector<BlockReader::Block>> ready_;
  std::vector<LoadBlockRef> spares_;
  bool finished_ = false;  // the worker reads no more (the file is read, or the reading failed)
  bool stopped_ = false;   // the decoding ended before the file did
  std::exception_ptr failure_;
};

}  // namespace till
