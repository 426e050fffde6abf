#include "quarn/src/box/box_impl.h"

#include <cstring>

#include "platform/console.h"
#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn/src/binary/batch_marker.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/quarn_impl.h"
#include "quarn/src/util/quarn_error.h"

namespace till {
namespace {

std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

BoxBaseImpl::BoxBaseImpl(QuarnImpl& engine, std::string name, std::string valueType,
                         CompactionStrategy strategy, std::shared_ptr<StorageBackendVm> storage)
    : engine_(engine),
      name_(std::move(name)),
      valueType_(std::move(valueType)),
      strategy_(strategy),
      storage_(std::move(storage)),
      keystore_(&notifier_) {}

BoxBaseImpl::~BoxBaseImpl() = default;

void BoxBaseImpl::checkOpen() const {
  if (!open_) throw QuarnError("Box has already been closed.");
}

std::size_t BoxBaseImpl::length() const {
  checkOpen();
  return keystore_.length();
}

bool BoxBaseImpl::containsKey(const QuarnKey& key) const {
  checkOpen();
  return keystore_.containsKey(key);
}

Task<void> BoxBaseImpl::put(QuarnKey key, QuarnValue value) {
  std::vector<FramePtr> frames;
  frames.push_back(std::make_shared<Frame>(std::move(key), std::move(value)));
  return writeFrames(std::move(frames));
}

Task<void> BoxBaseImpl::putAll(std::vector<std::pair<QuarnKey, QuarnValue>> entries) {
  std::vector<FramePtr> frames;
  frames.reserve(entries.size());
  for (auto& [key, value] : entries)
    frames.push_back(std::make_shared<Frame>(std::move(key), std::move(value)));
  return writeFrames(std::move(frames));
}

Task<void> BoxBaseImpl::putAndDelete(std::vector<std::pair<QuarnKey, QuarnValue>> entries,
                                     std::vector<QuarnKey> keys) {
  std::vector<FramePtr> frames;
  frames.reserve(entries.size() + keys.size());
  for (auto& [key, value] : entries)
    frames.push_back(std::make_shared<Frame>(std::move(key), std::move(value)));
  for (auto& key : keys) frames.push_back(std::make_shared<Frame>(Frame::deletedFrame(std::move(key))));
  return writeFrames(std::move(frames));
}

Task<void> BoxBaseImpl::deleteKey(QuarnKey key) {
  std::vector<FramePtr> frames;
  frames.push_back(std::make_shared<Frame>(Frame::deletedFrame(std::move(key))));
  return writeFrames(std::move(frames));
}

Task<void> BoxBaseImpl::deleteAll(std::vector<QuarnKey> keys) {
  std::vector<FramePtr> frames;
  frames.reserve(keys.size());
  for (auto& key : keys) frames.push_back(std::make_shared<Frame>(Frame::deletedFrame(std::move(key))));
  return writeFrames(std::move(frames));
}

Task<void> BoxBaseImpl::clear() {
  std::vector<QuarnKey> keys;
  if (open_) {
    for (const auto& frame : keystore_.frames()) keys.push_back(frame->key);
  }
  return deleteAll(std::move(keys));
}

Task<void> BoxBaseImpl::writeFrames(std::vector<FramePtr> frames) {
  auto self = shared_from_this();
  checkOpen();
  // Encode first: whatever the format cannot carry is refused before the index changes.
  BinaryWriterImpl writer(engine_);
  // Several frames go behind a batch marker, so that a stopped write loads as none of them.
  const bool batch = frames.size() > 1;
  const std::size_t markerBytes = batch ? batch_marker::frameBytesFor(frames.size()) : 0;
  if (batch) {
    const std::vector<uint8_t> room(markerBytes, 0);
    writer.writeRaw(room.data(), room.size());
  }
  for (const auto& frame : frames) {
    if (batch_marker::isReserved(frame->key))
      throw QuarnError("The key " + describeKey(frame->key) + " is reserved by the box.");
    frame->length = writer.writeFrame(*frame);
  }
  std::vector<uint8_t> bytes = writer.takeBytes();
  // The storage places the marker too (it takes no key in the index).
  std::vector<FramePtr> written;
  written.reserve(frames.size() + 1);
  if (batch) {
    std::vector<uint32_t> crcs;
    crcs.reserve(frames.size());
    std::size_t end = markerBytes;
    for (const auto& frame : frames) {
      end += *frame->length;
      crcs.push_back(format::u32At(bytes.data() + end - format::kCrcBytes));
    }
    auto marker =
        std::make_shared<Frame>(Frame::deletedFrame(batch_marker::keyFor(bytes.size() - markerBytes, crcs)));
    BinaryWriterImpl markerWriter(engine_);
    marker->length = markerWriter.writeFrame(*marker);
    if (*marker->length != markerBytes) throw QuarnError("The batch marker has the wrong length.");
    std::memcpy(bytes.data(), markerWriter.toBytes().data(), markerBytes);
    written.push_back(std::move(marker));
  }
  written.insert(written.end(), frames.begin(), frames.end());

  if (!keystore_.beginTransaction(frames)) co_return;
  // Named before the await: GCC 12 destroys some temporaries of a co_await expression twice.
  Task<void> appended = storage_->writeFrames(std::move(written), std::move(bytes), [this](bool ok) {
    if (ok) {
      keystore_.commitTransaction();
    } else {
      keystore_.cancelTransaction();
    }
  });
  co_await appended;

  // The put is done once its frame is appended. A compaction runs beside later puts, and
  // its failure is only reported: the frame is stored (an order reported as failed would
  // be entered again).
  if (open_) performCompactionIfNeeded();
}

void BoxBaseImpl::performCompactionIfNeeded() {
  if (storage_->compactionRunning()) return;
  if (!strategy_(static_cast<int64_t>(keystore_.length()), keystore_.deletedEntries())) return;
  spawn(compactInBackground());
}

Task<void> BoxBaseImpl::compactInBackground() {
  auto self = shared_from_this();
  std::exception_ptr error;
  try {
    co_await runCompaction();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    consoleLine("Could not compact box \"" + name_ + "\": " + errorText(error) +
                " (tried again after the next write)");
  }
}

Task<void> BoxBaseImpl::compact() {
  auto self = shared_from_this();
  checkOpen();
  co_await storage_->compactionIdle();
  if (!open_ || keystore_.deletedEntries() == 0) co_return;
  co_await runCompaction();
}

Task<void> BoxBaseImpl::runCompaction() {
  auto self = shared_from_this();
  // Frames that die while it runs stay in the new file, so they stay counted.
  int64_t counted = keystore_.deletedEntries();
  keystore_.releaseSparseBlocks();
  std::exception_ptr error;
  try {
    co_await storage_->compact(keystore_.framesForCompaction());
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (!storage_->isOpen()) closeAfterStorageLoss();
    std::rethrow_exception(error);
  }
  keystore_.forgetDeletedEntries(counted);
}

void BoxBaseImpl::closeAfterStorageLoss() {
  if (!open_) return;
  open_ = false;
  notifier_.close();
  engine_.unregisterBox(name_);
  consoleLine("Box \"" + name_ + "\" was closed: its data file could not be opened again after compaction.");
}

Task<void> BoxBaseImpl::flush() {
  auto self = shared_from_this();
  checkOpen();
  co_await storage_->flush();
}

Task<void> BoxBaseImpl::close() {
  auto self = shared_from_this();
  if (!open_) co_return;
  open_ = false;
  notifier_.close();
  engine_.unregisterBox(name_);
  co_await storage_->compactionIdle();
  co_await storage_->close();
}

const std::optional<TailRepair>& BoxBaseImpl::tailRepair() const { return storage_->tailRepair(); }

Task<void> BoxBaseImpl::initialize() {
  auto self = shared_from_this();
  co_await storage_->initialize(engine_, keystore_);
  // Only frames the file itself replaced or deleted can leave a block sparse.
  if (keystore_.deletedEntries() > 0) keystore_.releaseSparseBlocks();
}

std::shared_ptr<const QuarnValue> BoxImpl::get(const QuarnKey& key) const {
  static const auto null = std::make_shared<const QuarnValue>();
  checkOpen();
  const FramePtr& frame = index().get(key);
  if (!frame) return null;
  return std::shared_ptr<const QuarnValue>(frame, &frame->value());
}

}  // namespace till
