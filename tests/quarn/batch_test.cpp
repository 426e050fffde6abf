// A write of several values is all or nothing: a kill or a power cut that keeps only a
// leading run of its bytes loads as none of it. And the box's data sync runs beside the loop:
// writes go on while the disk syncs, and what needs the descriptor waits for the sync.

#include <filesystem>
#include <string>
#include <vector>

#include "quarn/src/backend/vm/storage_backend_vm.h"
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
      before + batch_marker::kFrameBytes + encodeFrame(Frame("cart", QuarnValue("[]"))).size();
  const std::uint64_t ordersEnd = cartEnd + encodeFrame(Frame("orders", QuarnValue(orders))).size();

  struct Case {
    const char* name;
    std::uint64_t length;
  } cases[] = {
      {"inside the marker", before + 5},   {"right after the marker", before + batch_marker::kFrameBytes},
      {"after the emptied cart", cartEnd}, {"inside the list, past a load block", cartEnd + 300000},
      {"after the list", ordersEnd},       {"one byte short", batchEnd - 1},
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
  // Readers that do not know the marker delete a key that is never there.
  auto box = open();
  std::vector<std::pair<QuarnKey, QuarnValue>> batch;
  batch.emplace_back(QuarnKey("a"), QuarnValue(1));
  batch.emplace_back(QuarnKey("b"), QuarnValue(2));
  await(box->putAll(std::move(batch)));
  const Bytes ab = concat({encodeFrame(Frame("a", QuarnValue(1))), encodeFrame(Frame("b", QuarnValue(2)))});
  const std::string key = std::string("\0batch:", 7) + std::string(18, '0') + std::to_string(ab.size());
  const Bytes marker = encodeFrame(Frame::deletedFrame(QuarnKey(key)));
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
