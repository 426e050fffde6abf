#include "quarn/src/box/box_impl.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <variant>

#include "platform/async/worker.h"
#include "platform/console.h"
#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn/src/binary/batch_marker.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/quarn_impl.h"
#include "quarn/src/registry/type_registry_impl.h"
#include "quarn/src/util/quarn_error.h"

namespace till {
namespace {

// A write of about this many bytes is encoded and written on a worker (a few milliseconds of
// the loop below it: the waiting orders of a long day stay on the loop).
constexpr std::size_t kEncodedOffLoopBytes = std::size_t{4} << 20;
// There a text of this size is written from where its frame holds it, not copied first.
constexpr std::size_t kLeftTextBytes = std::size_t{1} << 20;

// About what a value takes in the file, counted until `budget` is spent: a walk that stops
// there costs the loop far less than encoding what it walked. A quarter million ids in a list
// count as well as one long text does.
std::size_t approximateBytes(const QuarnValue& value, std::size_t budget) {
  constexpr std::size_t kScalarBytes = 9;
  std::size_t bytes = 0;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, QuarnValue::Bytes>) {
          bytes = v.size();
        } else if constexpr (std::is_same_v<V, QuarnValue::IntList> ||
                             std::is_same_v<V, QuarnValue::DoubleList> ||
                             std::is_same_v<V, QuarnValue::BoolList>) {
          bytes = v.size() * kScalarBytes;
        } else if constexpr (std::is_same_v<V, QuarnValue::StringList>) {
          for (const std::string& text : v) {
            if ((bytes += text.size() + kScalarBytes) >= budget) break;
          }
        } else if constexpr (std::is_same_v<V, QuarnValue::List>) {
          for (const QuarnValue& element : v) {
            if ((bytes += approximateBytes(element, budget - bytes) + 1) >= budget) break;
          }
        } else if constexpr (std::is_same_v<V, QuarnMap>) {
          for (const auto& [key, element] : v.entries()) {
            bytes += approximateBytes(key, budget - bytes);
            if (bytes >= budget) break;
            if ((bytes += approximateBytes(element, budget - bytes)) >= budget) break;
          }
        } else if constexpr (std::is_same_v<V, QuarnListImpl>) {
          bytes = v.boxName.size() + v.keys.size() * kScalarBytes;
        } else {
          bytes = kScalarBytes;
        }
      },
      value.storage());
  return bytes;
}

bool encodesOnLoop(const std::vector<FramePtr>& frames) {
  std::size_t bytes = 0;
  for (const auto& frame : frames) {
    if (frame->deleted) continue;
    bytes += approximateBytes(frame->value(), kEncodedOffLoopBytes - bytes);
    if (bytes >= kEncodedOffLoopBytes) return false;
  }
  return true;
}

// The bytes of one write and each frame's length; several frames go behind a batch marker,
// so that a stopped write loads as none of them. Pure work on the frames: it reads their
// keys and values (which never change) and the registry's adapters, so it may run on a worker.
StorageBackendVm::EncodedBatch encodeBatch(const TypeRegistryImpl& registry,
                                           const std::vector<FramePtr>& frames,
                                           bool leaveLargeTexts = false) {
  StorageBackendVm::EncodedBatch out;
  BinaryWriterImpl writer(registry);
  if (leaveLargeTexts) writer.leaveTextsFrom(kLeftTextBytes);
  const bool batch = frames.size() > 1;
  const std::size_t markerBytes = batch ? batch_marker::frameBytesFor(frames.size()) : 0;
  if (batch) {
    const std::vector<uint8_t> room(markerBytes, 0);
    writer.writeRaw(room.data(), room.size());
  }
  out.lengths.reserve(frames.size());
  std::vector<uint32_t> crcs;
  crcs.reserve(frames.size());
  for (const auto& frame : frames) {
    out.lengths.push_back(writer.writeFrame(*frame));
    crcs.push_back(writer.lastFrameCrc());
  }
  const std::size_t written = writer.writtenBytes();
  out.bytes = writer.takeBytes();
  out.splices = writer.takeSplices();
  if (batch) {
    // The storage places the marker too (it takes no key in the index).
    out.marker =
        std::make_shared<Frame>(Frame::deletedFrame(batch_marker::keyFor(written - markerBytes, crcs)));
    BinaryWriterImpl markerWriter(registry);
    out.marker->length = markerWriter.writeFrame(*out.marker);
    if (*out.marker->length != markerBytes) throw QuarnError("The batch marker has the wrong length.");
    std::memcpy(out.bytes.data(), markerWriter.toBytes().data(), markerBytes);
  }
  return out;
}

std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// A value a load left in its block is copied out on a worker from this size on: below it the
// copy costs the loop less than the hand-off.
constexpr std::size_t kCopiedOffLoopBytes = std::size_t{1} << 20;

std::shared_ptr<const QuarnValue> nullValue() {
  static const auto null = std::make_shared<const QuarnValue>();
  return null;
}

// The value copied out of its block on a worker, then placed in the frame on the loop; the
// block (hundreds of megabytes for a catalogue) and a copy that came too late are freed on a
// worker too.
Task<void> copyOutOfBlock(FramePtr frame, Frame::InBlock inBlock) {
  Task<std::shared_ptr<QuarnValue>> copying =
      onWorker<std::shared_ptr<QuarnValue>>([inBlock = std::move(inBlock)]() mutable {
        auto copy = std::make_shared<QuarnValue>(inBlock.copy());
        inBlock.block.reset();  // here, not where the job ends (on the loop)
        return copy;
      });
  std::shared_ptr<QuarnValue> copy = co_await std::move(copying);
  if (auto block = std::make_shared<LoadBlockRef>(frame->placeCopiedValue(*copy)); *block) {
    dropOnWorker(block);
  } else {
    dropOnWorker(copy);  // the loop took it out meanwhile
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

BoxBaseImpl::Kept BoxBaseImpl::putKeeping(QuarnKey key, QuarnValue value) {
  auto frame = std::make_shared<Frame>(std::move(key), std::move(value));
  std::shared_ptr<const QuarnValue> kept(frame, &frame->value());
  std::vector<FramePtr> frames{std::move(frame)};
  return Kept{writeFrames(std::move(frames)), std::move(kept)};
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
  for (const auto& frame : frames) {
    if (batch_marker::isReserved(frame->key))
      throw QuarnError("The key " + describeKey(frame->key) + " is reserved by the box.");
  }
  auto resolve = [this](bool ok) {
    if (ok) {
      keystore_.commitTransaction();
    } else {
      keystore_.cancelTransaction();
    }
  };
  if (encodesOnLoop(frames)) {
    // Encode first: whatever the format cannot carry is refused before the index changes.
    StorageBackendVm::EncodedBatch batch = encodeBatch(engine_, frames);
    std::vector<FramePtr> written;
    written.reserve(frames.size() + 1);
    if (batch.marker) written.push_back(batch.marker);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i]->length = batch.lengths[i];
      written.push_back(frames[i]);
    }
    if (!keystore_.beginTransaction(frames)) co_return;
    // Named before the await: GCC 12 destroys some temporaries of a co_await expression twice.
    Task<void> appended = storage_->writeFrames(std::move(written), std::move(batch.bytes), resolve);
    co_await appended;
  } else {
    // Too large to encode on the loop: the index changes now, and a value the format cannot
    // carry is refused when the worker finds it, the change then undone.
    if (!keystore_.beginTransaction(frames)) co_return;
    const TypeRegistryImpl& registry = engine_;
    auto encode = [&registry, frames] { return encodeBatch(registry, frames, true); };
    Task<void> appended = storage_->writeFramesEncodedOnWorker(frames, encode, resolve);
    co_await appended;
  }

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
  checkOpen();
  const FramePtr& frame = index().get(key);
  if (!frame) return nullValue();
  ++valuesRead_;
  return std::shared_ptr<const QuarnValue>(frame, &frame->value());
}

Task<std::shared_ptr<const QuarnValue>> BoxImpl::getOffLoop(const QuarnKey& key) {
  auto self = shared_from_this();
  checkOpen();
  FramePtr frame = index().get(key);
  if (!frame) co_return nullValue();
  ++valuesRead_;
  auto copying =
      std::find_if(copying_.begin(), copying_.end(), [&](const auto& c) { return c.first == frame; });
  if (copying != copying_.end()) {
    Task<void> copied = copying->second;
    co_await copied;
  } else if (std::optional<Frame::InBlock> inBlock = frame->inBlock();
             inBlock && inBlock->size >= kCopiedOffLoopBytes) {
    Task<void> copied = copyOutOfBlock(frame, std::move(*inBlock));
    copying_.emplace_back(frame, copied);
    Settled<void> settled = co_await settle(copied);
    std::erase_if(copying_, [&](const auto& c) { return c.first == frame; });
    if (settled.failed()) std::rethrow_exception(settled.error);
  }
  co_return std::shared_ptr<const QuarnValue>(frame, &frame->value());
}

std::shared_ptr<const void> BoxImpl::holdUnread(const QuarnKey& key) const {
  checkOpen();
  return index().get(key);
}

}  // namespace till
