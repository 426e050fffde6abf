/*
 * Hands stretches of a file from a reading worker to a decoding thread through a queue, while
 * empty blocks travel the other way as spares. Whichever side takes the mutex first claims the
 * reader for good, so the reading itself needs no lock.
 */
#include "quarn/src/binary/read_ahead.h"

namespace till {

// The spares number one more than the whole blocks in a stretch: 2.5 blocks' worth gives 3.
ReadAhead::ReadAhead(BlockReader& reader, uint64_t stretchBytes)
    : reader_(reader),
      stretchBytes_(stretchBytes),
      spareBlocks_(static_cast<std::size_t>(stretchBytes / BlockReader::kBlockBytes) + 1) {}

void ReadAhead::readBeside() {
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reading_ != Reading::NotYet) return;
    reading_ = Reading::OnWorker;
    while (!reader_.done()) {
      changed_.wait(lock, [&] { return stopped_ || ready_.size() < kAhead; });
      if (stopped_) break;
      if (reader_.stocked() < spareBlocks_) {
        reader_.stock(std::move(spares_));
        spares_.clear();
      }
      lock.unlock();
      std::vector<BlockReader::Block> stretch = reader_.read(stretchBytes_);
      lock.lock();
      ready_.push_back(std::move(stretch));
      changed_.notify_all();
    }
    finished_ = true;
    changed_.notify_all();
  } catch (...) {
    // Unwinding has already released the lock taken in the try block, so locking again cannot
    // deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    finished_ = true;
    changed_.notify_all();
  }
}

std::optional<std::vector<BlockReader::Block>> ReadAhead::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (reading_ == Reading::NotYet) reading_ = Reading::Here;
  if (reading_ == Reading::Here) {
    lock.unlock();
    if (reader_.done()) return std::nullopt;
    return reader_.read(stretchBytes_);
  }
  // Blocks for the worker to fill, made here.
  const std::size_t wanted = spareBlocks_ > spares_.size() ? spareBlocks_ - spares_.size() : 0;
  // Allocated without the lock, so the worker can go on meanwhile.
  if (wanted > 0) {
    lock.unlock();
    std::vector<LoadBlockRef> made;
    for (std::size_t i = 0; i < wanted; ++i)
      made.push_back(LoadBlockRef::adopt(LoadBlock::makeUnfilled(BlockReader::kBlockBytes)));
    lock.lock();
    for (LoadBlockRef& block : made) spares_.push_back(std::move(block));
  }
  changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
  // Stretches read before a failure are handed out first; the error surfaces once the queue is
  // empty.
  if (ready_.empty()) {
    if (failure_) std::rethrow_exception(failure_);
    return std::nullopt;
  }
  std::vector<BlockReader::Block> stretch = std::move(ready_.front());
  ready_.pop_front();
  changed_.notify_all();
  return stretch;
}

void ReadAhead::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A read under way still finishes; a worker that starts after this leaves its loop before
  // reading.
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace till
