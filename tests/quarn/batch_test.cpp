// A write of several values is all or nothing: a kill or a power cut that keeps only a
// leading run of its bytes loads as none of it. And the box's data sync runs beside the loop:
// writes go on while the disk syncs, and what needs the descriptor waits for the sync.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn/src/backend/vm/sync_pace.h"
#include "quarn/src/binary/batch_marker.h"
#include "quarn/src/util/quarn_error.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

std::vector<std::string> batchKeysOf(BoxImpl& box) {
  std::vector<std::string> keys;
  for (const char* key : {"cart", "orders", "counter"})
    if (box.containsKey(QuarnKey(std::string(key)))) keys.push_back(key);
  return keys;
}

// Puts "kept", then the values as one batch; answers where the batch begins.
std::uint64_t keptThenBatch(BoxImpl& box, std::vector<std::pair<QuarnKey, QuarnValue>> batch) {
  await(box.put("kept", QuarnValue("earlier")));
  const std::uint64_t before = box.storage().appendOffset();
  await(box.putAll(std::move(batch)));
  return before;
}

}  // namespace

TEST_F(QuarnTest, ABatchCutShortAnywhereLoadsAsNoneOfIt) {
  // A sale's write: the emptied cart, a list larger than a load block, a counter.
  const std::string orders(700000, 'o');
  std::uint64_t before = 0, batchEnd = 0;
  {
    auto box = open();
    await(box->put("kept", QuarnValue("earlier")));
    before = box->storage().appendOffset();
    std::vector<std::pair<QuarnKey, QuarnValue>> batch;
    batch.emplace_back(QuarnKey("cart"), QuarnValue("[]"));
    batch.emplace_back(QuarnKey("orders"), QuarnValue(orders));
    batch.emplace_back(QuarnKey("counter"), QuarnValue(7));
    await(box->putAll(std::move(batch)));
    batchEnd = box->storage().appendOffset();
    closeBox(box);
  }
  const Bytes whole = fileBytes(dataPath());
  ASSERT_EQ(whole.size(), batchEnd);
  const std::uint64_t cartEnd =
      before + batch_marker::frameBytesFor(3) + encodeFrame(Frame("cart", QuarnValue("[]"))).size();
  const std::uint64_t ordersEnd = cartEnd + encodeFrame(Frame("orders", QuarnValue(orders))).size();

  struct Case {
    const char* name;
    std::uint64_t length;
  } cases[] = {
      {"inside the marker", before + 5},
      {"right after the marker", before + batch_marker::frameBytesFor(3)},
      {"after the emptied cart", cartEnd},
      {"inside the list, past a load block", cartEnd + 300000},
      {"after the list", ordersEnd},
      {"one byte short", batchEnd - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dataPath(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length)));
    auto box = reopen();
    EXPECT_EQ(batchKeysOf(*box), std::vector<std::string>{});
    EXPECT_EQ(*box->get("kept")->getIf<std::string>(), "earlier");
    EXPECT_EQ(std::filesystem::file_size(dataPath()), before);
    ASSERT_TRUE(box->storage().tailRepair().has_value());
    EXPECT_EQ(box->storage().tailRepair()->offset, before);
    EXPECT_TRUE(box->storage().tailRepair()->tornLastFrame) << "a stopped write, not damage in place";
    // The box goes on from the cut: a later write lands and loads.
    await(box->put("after", 1));
    closeBox(box);
    EXPECT_EQ(*reopen()->get("after"), QuarnValue(1));
    for (const auto& name : setAsideFiles()) std::filesystem::remove(dir.file(name));
  }

  // Whole, with a write after it, every value loads; bytes damaged inside it cut it all.
  Bytes damaged = whole;
  damaged[static_cast<std::size_t>(cartEnd + 1000)] ^= 0x10;
  writeBytes(dataPath(), damaged);
  auto box = reopen();
  EXPECT_EQ(batchKeysOf(*box), std::vector<std::string>{});
  ASSERT_TRUE(box->storage().tailRepair().has_value());
  EXPECT_EQ(box->storage().tailRepair()->offset, before);
  EXPECT_FALSE(box->storage().tailRepair()->tornLastFrame);
  closeBox(box);
  writeBytes(dataPath(), concat({whole, encodeFrame(Frame("later", QuarnValue(2)))}));
  box = reopen();
  EXPECT_EQ(batchKeysOf(*box), (std::vector<std::string>{"cart", "orders", "counter"}));
  EXPECT_EQ(*box->get("orders")->getIf<std::string>(), orders);
  EXPECT_EQ(*box->get("later"), QuarnValue(2));
  EXPECT_FALSE(box->storage().tailRepair().has_value());
}

TEST_F(QuarnTest, TheBatchMarkerIsADeletionFrameOfAReservedKey) {
  // Readers that do not know the marker delete a key that is never there. The key names the
  // batch's bytes and commits to each frame's CRC (8 hex digits each while there is room).
  auto box = open();
  std::vector<std::pair<QuarnKey, QuarnValue>> batch;
  batch.emplace_back(QuarnKey("a"), QuarnValue(1));
  batch.emplace_back(QuarnKey("b"), QuarnValue(2));
  await(box->putAll(std::move(batch)));
  const Bytes a = encodeFrame(Frame("a", QuarnValue(1))), b = encodeFrame(Frame("b", QuarnValue(2)));
  const Bytes ab = concat({a, b});
  auto crcText = [](const Bytes& frame) {
    std::string text = toHex(Bytes(frame.rbegin(), frame.rbegin() + 4));  // big-endian digits
    std::erase(text, ' ');
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::tolower(c); });
    return text;
  };
  const std::string key = std::string("\0batch:", 7) + std::string(18, '0') + std::to_string(ab.size()) +
                          "8" + crcText(a) + crcText(b);
  const Bytes marker = encodeFrame(Frame::deletedFrame(QuarnKey(key)));
  EXPECT_EQ(marker.size(), batch_marker::frameBytesFor(2));
  EXPECT_EQ(toHex(fileBytes(dataPath())), toHex(concat({marker, ab})));
  // One value is written bare; a write that deletes a single key too.
  await(box->put("c", 3));
  await(box->deleteKey("a"));
  EXPECT_EQ(fileBytes(dataPath()).size(), marker.size() + ab.size() +
                                              encodeFrame(Frame("c", QuarnValue(3))).size() +
                                              encodeFrame(Frame::deletedFrame(QuarnKey("a"))).size());
  // The marker's name space is the box's own.
  const std::size_t length = box->length();
  EXPECT_THROW(await(box->put(QuarnKey(key), QuarnValue(1))), QuarnError);
  EXPECT_THROW(await(box->deleteKey(QuarnKey(std::string("\0batch:", 7)))), QuarnError);
  EXPECT_EQ(box->length(), length);
  closeBox(box);
  auto again = reopen();
  EXPECT_EQ(again->length(), 2u);
  EXPECT_EQ(*again->get("b"), QuarnValue(2));
}

TEST_F(QuarnTest, ABatchLoadsWholeOrNotAtAllWhereverTheFileEnds) {
  // Cut at every byte from just before the batch to its end, nothing after it.
  std::uint64_t before = 0;
  {
    auto box = open();
    before = keptThenBatch(*box, {{QuarnKey("cart"), QuarnValue("[]")},
                                  {QuarnKey("orders"), QuarnValue(std::string(40, 'o'))},
                                  {QuarnKey("counter"), QuarnValue(7)}});
    closeBox(box);
  }
  const Bytes whole = fileBytes(dataPath());
  for (std::uint64_t length = before - 3; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    writeBytes(dataPath(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    auto box = reopen();
    const auto keys = batchKeysOf(*box);
    if (length == whole.size())
      EXPECT_EQ(keys, (std::vector<std::string>{"cart", "orders", "counter"}));
    else
      EXPECT_EQ(keys, std::vector<std::string>{});
    EXPECT_EQ(box->containsKey(QuarnKey("kept")), length >= before);
    closeBox(box);
    for (const auto& name : setAsideFiles()) std::filesystem::remove(dir.file(name));
  }
}

// A build that knows no marker reads a batch stopped on a frame edge as a clean file that kept
// a leading run of the write, and appends after it. Every whole frame then loads, as that build
// loaded them, whatever the marker announced.
TEST_F(QuarnTest, ABatchStoppedOnAFrameEdgeAndWrittenAfterByAnotherBuildKeepsEveryWholeFrame) {
  std::uint64_t before = 0;
  {
    auto box = open();
    before = keptThenBatch(*box, {{QuarnKey("cart"), QuarnValue("[]")},
                                  {QuarnKey("orders"), QuarnValue(std::string(300, 'o'))},
                                  {QuarnKey("counter"), QuarnValue(7)},
                                  {QuarnKey("drawer"), QuarnValue("open")}});
    closeBox(box);
  }
  const Bytes whole = fileBytes(dataPath());
  const std::vector<std::string> batchKeys = {"cart", "orders", "counter", "drawer"};
  std::vector<std::uint64_t> edges = {before + batch_marker::frameBytesFor(4)};
  for (const Bytes& frame : {encodeFrame(Frame("cart", QuarnValue("[]"))),
                             encodeFrame(Frame("orders", QuarnValue(std::string(300, 'o')))),
                             encodeFrame(Frame("counter", QuarnValue(7)))})
    edges.push_back(edges.back() + frame.size());

  const Bytes small = encodeFrame(Frame("sale", QuarnValue("walk-in")));
  const Bytes several = concat({encodeFrame(Frame("sale", QuarnValue("walk-in"))),
                                encodeFrame(Frame::deletedFrame(QuarnKey("cart"))),
                                encodeFrame(Frame("note", QuarnValue(12)))});
  const Bytes longer =
      encodeFrame(Frame("sale", QuarnValue(std::string(2000, 's'))));  // past the batch's end
  struct Appended {
    const char* name;
    Bytes bytes;
    std::vector<std::string> keys;  // of the appended frames
    bool deletesCart;
  } appended[] = {{"one frame", small, {"sale"}, false},
                  {"several frames, one deleting a batch key", several, {"sale", "note"}, true},
                  {"one frame longer than the batch's rest", longer, {"sale"}, false}};
  for (std::size_t kept = 0; kept < edges.size(); ++kept) {
    for (const Appended& a : appended) {
      SCOPED_TRACE(std::to_string(kept) + " batch frames, then " + a.name);
      writeBytes(
          dataPath(),
          concat({Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(edges[kept])), a.bytes}));
      auto box = reopen();
      EXPECT_FALSE(box->storage().tailRepair().has_value());
      EXPECT_TRUE(box->containsKey(QuarnKey("kept")));
      for (std::size_t i = 0; i < batchKeys.size(); ++i) {
        const bool whole = i < kept && !(a.deletesCart && batchKeys[i] == "cart");
        EXPECT_EQ(box->containsKey(QuarnKey(batchKeys[i])), whole) << batchKeys[i];
      }
      for (const std::string& key : a.keys) EXPECT_TRUE(box->containsKey(QuarnKey(key))) << key;
      // And it goes on: a new batch after them loads whole.
      std::vector<std::pair<QuarnKey, QuarnValue>> next;
      next.emplace_back(QuarnKey("x"), QuarnValue(1));
      next.emplace_back(QuarnKey("y"), QuarnValue(2));
      await(box->putAll(std::move(next)));
      closeBox(box);
      auto again = reopen();
      EXPECT_TRUE(again->containsKey(QuarnKey("x")) && again->containsKey(QuarnKey("y")));
      for (const std::string& key : a.keys) EXPECT_TRUE(again->containsKey(QuarnKey(key))) << key;
      closeBox(again);
    }
  }
}

// Markers of earlier builds name only the batch's bytes: frames that do not fit what one
// announced (another build's, or a damaged marker's) load as they are, and the box opens.
TEST_F(QuarnTest, AMarkerThatTheFramesAfterItDoNotFitOpensTheBoxWithEveryWholeFrame) {
  auto oldMarker = [](std::uint64_t bytes) {
    const std::string digits = std::to_string(bytes);
    return encodeFrame(Frame::deletedFrame(
        QuarnKey(std::string("\0batch:", 7) + std::string(20 - digits.size(), '0') + digits)));
  };
  const Bytes a = encodeFrame(Frame("a", QuarnValue(1))), b = encodeFrame(Frame("b", QuarnValue(2)));
  const Bytes big = encodeFrame(Frame("big", QuarnValue(std::string(100, 'z'))));
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> keys;
  } cases[] = {
      {"a frame crosses the announced end", concat({oldMarker(a.size() + 3), a, big}), {"a", "big"}},
      {"a marker inside the batch",
       concat({oldMarker(a.size() + 50), a, oldMarker(b.size()), b}),
       {"a", "b"}},
      {"the whole batch, then more", concat({oldMarker(a.size() + b.size()), a, b, big}), {"a", "b", "big"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dataPath(), c.file);
    auto box = reopen();
    EXPECT_FALSE(box->storage().tailRepair().has_value());
    EXPECT_EQ(box->length(), c.keys.size());
    for (const std::string& key : c.keys) EXPECT_TRUE(box->containsKey(QuarnKey(key))) << key;
    closeBox(box);
  }
  // Cut short with nothing after it, an earlier build's batch still loads as none of it.
  writeBytes(dataPath(), concat({oldMarker(a.size() + b.size()), a}));
  auto box = reopen();
  EXPECT_EQ(box->length(), 0u);
  ASSERT_TRUE(box->storage().tailRepair().has_value());
  EXPECT_TRUE(box->storage().tailRepair()->tornLastFrame);
}

TEST_F(QuarnTest, ASlowDiskSyncLeavesTheLoopAndLaterWritesFree) {
  auto box = open();
  await(box->put("/get_offline_orders", QuarnValue("[1]")));
  ops->holdWhen(
      [this](const std::string& call, const std::string&) { return call == "fdatasync" && ops->onWorker(); });
  Task<void> flushed = box->flush();
  ASSERT_TRUE(runUntil([&] { return ops->holding(); }));
  // The loop turns while the disk has not answered, and a write goes on to the file.
  await(box->put("/get_offline_orders", QuarnValue("[1,2]")));
  EXPECT_EQ(std::filesystem::file_size(dataPath()), box->storage().appendOffset());
  // A close would end the descriptor being synced: it waits, as the flush does.
  Task<void> closed = box->close();
  runUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(flushed.done());
  EXPECT_FALSE(closed.done());
  ops->release();
  await(flushed);
  await(closed);
  EXPECT_EQ(*reopen()->get("/get_offline_orders")->getIf<std::string>(), "[1,2]");
}

TEST(SyncPace, TheLoopWaitsOnlyAfterARunOfQuickSyncs) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::vector<std::chrono::nanoseconds> took;
    std::uint64_t unsyncedBytes;
    bool waits;
  };
  const auto quick = 200us;
  const auto slow = SyncPace::kQuick;  // the bound itself counts as slow
  std::vector<std::chrono::nanoseconds> run(SyncPace::kQuickInARow, quick);
  std::vector<std::chrono::nanoseconds> runThenSlow = run;
  runThenSlow.push_back(slow);
  std::vector<std::chrono::nanoseconds> slowThenRun{slow};
  slowThenRun.insert(slowThenRun.end(), run.begin(), run.end());
  std::vector<std::chrono::nanoseconds> oneShort(run.begin() + 1, run.end());
  const std::uint64_t few = 4096;
  for (const Case& c : {Case{"a new box", {}, few, false}, Case{"one quick sync short", oneShort, few, false},
                        Case{"a run of quick syncs", run, few, true},
                        Case{"a run, then as many bytes as may be", run, SyncPace::kFewBytes, true},
                        Case{"a run, then many bytes", run, SyncPace::kFewBytes + 1, false},
                        Case{"then one slow", runThenSlow, few, false},
                        Case{"a slow one, then a run", slowThenRun, few, true}}) {
    SCOPED_TRACE(c.name);
    SyncPace pace;
    for (auto took : c.took) pace.took(took);
    EXPECT_EQ(pace.patience(c.unsyncedBytes), c.waits ? SyncPace::kPatience : 0us);
  }
}

// Syncs that touch no disk, quick or as slow as asked; each remembers where it ran.
class PacedSyncOps final : public FaultyFileOps {
 public:
  void fdatasync(int) override {
    std::lock_guard<std::recursive_mutex> held(lock);
    onLoop.push_back(!onWorker());
    if (slow) std::this_thread::sleep_for(SyncPace::kPatience * 20);
  }
  std::atomic<bool> slow = false;
  std::vector<bool> onLoop;
};

TEST_F(QuarnTest, EverySyncRunsOnAWorkerAndTheLoopWaitsOnlyForAQuickDisk) {
  auto paced = std::make_shared<PacedSyncOps>();
  ops = paced;
  auto box = reopen();  // an engine over these operations
  // Whether the flush was done when it returned, the loop not having turned.
  auto flushedAtOnce = [&](const std::string& value) {
    await(box->put("/get_offline_orders", QuarnValue(value)));
    Task<void> flushed = box->flush();
    const bool done = flushed.done();
    await(flushed);
    return done;
  };
  auto quickRun = [&] {
    for (std::size_t i = 0; i < SyncPace::kQuickInARow; ++i) flushedAtOnce(std::to_string(i));
  };
  // A new box does not wait, until a run of syncs came back quick.
  EXPECT_FALSE(flushedAtOnce("first"));
  quickRun();
  // Then a quick sync is waited for (a loaded machine may still miss the moment: try again).
  bool waited = false;
  for (int i = 0; i < 20 && !waited; ++i) waited = flushedAtOnce("quick");
  EXPECT_TRUE(waited);
  // A write of many bytes is not waited for, however quick the disk was.
  await(box->put("/get_home_catalogue", QuarnValue(std::string(SyncPace::kFewBytes + 1, 'x'))));
  Task<void> large = box->flush();
  EXPECT_FALSE(large.done());
  await(large);
  // A slow sync ends on the loop later, and the next is not waited for.
  quickRun();
  paced->slow = true;
  EXPECT_FALSE(flushedAtOnce("slow"));
  paced->slow = false;
  EXPECT_FALSE(flushedAtOnce("after the slow one"));
  EXPECT_EQ(std::count(paced->onLoop.begin(), paced->onLoop.end(), true), 0);
  closeBox(box);
  EXPECT_EQ(*reopen()->get("/get_offline_orders")->getIf<std::string>(), "after the slow one");
}

TEST_F(QuarnTest, AFailedDiskSyncFailsItsFlushOnly) {
  auto box = open();
  await(box->put("k", 1));
  ops->failWhen([](const std::string& call, const std::string&) { return call == "fdatasync"; }, 5 /* EIO */);
  Task<void> flushed = box->flush();
  Task<void> put = box->put("k", 2);
  EXPECT_THROW(await(flushed), std::system_error);
  EXPECT_NO_THROW(await(put));
  ops->heal();
  EXPECT_NO_THROW(await(box->flush()));
  EXPECT_EQ(*box->get("k"), QuarnValue(2));
}

TEST(BatchMarker, CommitsToAsManyFramesAsItsKeyHasRoomFor) {
  struct Case {
    std::size_t frames;
    std::size_t committed;
    unsigned width;
  } cases[] = {{2, 2, 8}, {28, 28, 8}, {29, 29, 7}, {64, 64, 3}, {227, 227, 1}, {300, 227, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    std::vector<uint32_t> crcs;
    for (std::size_t i = 0; i < c.frames; ++i) crcs.push_back(0x9E3779B9u * static_cast<uint32_t>(i + 1));
    const QuarnKey key = batch_marker::keyFor(123456, crcs);
    const std::string& text = std::get<std::string>(key);
    EXPECT_LE(text.size(), batch_marker::kMaxKeyBytes);
    EXPECT_EQ(encodeFrame(Frame::deletedFrame(key)).size(), batch_marker::frameBytesFor(c.frames));
    std::optional<batch_marker::Batch> batch = batch_marker::batchOf(Frame::deletedFrame(key));
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->bytes, 123456u);
    EXPECT_EQ(batch->width, c.width);
    EXPECT_EQ(batch->checksums.size(), c.committed);
    for (std::size_t i = 0; i < c.frames; ++i) EXPECT_TRUE(batch->commits(i, crcs[i])) << i;
    EXPECT_FALSE(batch->commits(0, crcs[0] ^ 1));
  }
  // Not a marker: a value under the name, other digits, a width the key does not divide.
  EXPECT_FALSE(batch_marker::batchOf(
      Frame(QuarnKey(std::string("\0batch:", 7) + std::string(20, '0')), QuarnValue(1))));
  EXPECT_FALSE(batch_marker::batchOf(
      Frame::deletedFrame(QuarnKey(std::string("\0batch:", 7) + std::string(19, '0') + "x"))));
  EXPECT_FALSE(batch_marker::batchOf(
      Frame::deletedFrame(QuarnKey(std::string("\0batch:", 7) + std::string(20, '0') + "8abc"))));
}
