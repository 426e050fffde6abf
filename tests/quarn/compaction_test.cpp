// Compaction: when it runs, what the new data file holds, and what a failure at each step
// leaves behind.

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

std::string key(int i) { return "k" + std::to_string(i); }

std::ptrdiff_t indexOf(const std::vector<std::string>& calls, const std::string& call,
                       std::ptrdiff_t from = 0) {
  auto it = std::find(calls.begin() + from, calls.end(), call);
  return it == calls.end() ? -1 : it - calls.begin();
}

}  // namespace

TEST_F(QuarnTest, FifteenKeysCompactAtTheSixtyFirstReplacement) {
  auto box = open();
  for (int i = 0; i < 15; ++i) await(box->put(key(i), i));
  // Replacements round-robin; the 59th and 60th leave the file growing.
  for (int j = 0; j < 60; ++j) await(box->put(key(j % 15), 100 + j));
  EXPECT_EQ(box->keystore().deletedEntries(), 60);
  EXPECT_EQ(std::filesystem::file_size(dataPath()), box->storage().appendOffset());
  EXPECT_GT(box->storage().appendOffset(), 70 * encodeFrame(Frame(key(0), 1)).size());

  await(box->put(key(60 % 15), 160));  // count 61: this put starts a compaction and is done
  EXPECT_TRUE(box->storage().compactionRunning());
  await(box->storage().compactionIdle());
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  // The live frames byte for byte, in their old file order (the order of their last write).
  Bytes expected;
  for (int j = 46; j <= 60; ++j) {
    Bytes f = encodeFrame(Frame(key(j % 15), 100 + j));
    expected.insert(expected.end(), f.begin(), f.end());
  }
  EXPECT_EQ(toHex(fileBytes(dataPath())), toHex(expected));
  EXPECT_EQ(box->storage().appendOffset(), expected.size());
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));

  await(box->put("after", 1));
  EXPECT_EQ(box->keystore().get("after")->offset, static_cast<int64_t>(expected.size()));
  auto again = reopen();
  EXPECT_EQ(again->length(), 16u);
  for (int j = 46; j <= 60; ++j) EXPECT_EQ(*again->get(key(j % 15)), QuarnValue(100 + j));
  EXPECT_EQ(again->keystore().deletedEntries(), 0);
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(QuarnTest, CompactingWithoutDeadFramesTouchesNothing) {
  auto box = open();
  await(box->putAll({{"a", 1}, {"b", 2}}));
  ops->calls.clear();
  await(box->compact());
  EXPECT_TRUE(ops->calls.empty());
}

TEST_F(QuarnTest, CompactionCopiesLargeFramesWholeAndSyncsBeforeAndAfterTheRename) {
  auto box = open();
  std::string big(100000, 'x');
  await(box->put("big", QuarnValue(big)));
  await(box->put("x", 1));
  await(box->put("x", 2));
  ops->calls.clear();
  await(box->compact());
  EXPECT_EQ(toHex(fileBytes(dataPath())),
            toHex(concat({encodeFrame(Frame("big", big)), encodeFrame(Frame("x", 2))})));

  const auto& calls = ops->calls;
  std::ptrdiff_t opened = indexOf(calls, "open " + dir.file("mybox.quarnc"));
  std::ptrdiff_t synced = indexOf(calls, "fsync ", opened);
  std::ptrdiff_t renamed = indexOf(calls, "rename " + dir.file("mybox.quarnc"));
  std::ptrdiff_t reopened = indexOf(calls, "open " + dataPath(), renamed);
  std::ptrdiff_t dirSynced = indexOf(calls, "syncDirectory " + dir.path());
  EXPECT_GE(opened, 0);
  EXPECT_LT(opened, synced);
  EXPECT_LT(synced, renamed);
  EXPECT_LT(renamed, reopened);
  EXPECT_LT(reopened, dirSynced);
  EXPECT_EQ(*reopen()->get("big"), QuarnValue(big));
}

TEST_F(QuarnTest, AFailedCompactionLeavesTheDataFileAndTheBoxWorking) {
  auto box = open();
  for (int i = 0; i < 3; ++i) await(box->put(key(i), i));
  await(box->put(key(0), 10));
  Bytes data = fileBytes(dataPath());

  ops->failWhen([](const std::string& call, const std::string&) { return call == "rename"; }, 5 /* EIO */);
  EXPECT_THROW(test::await(box->compact()), std::system_error);
  EXPECT_EQ(fileBytes(dataPath()), data);
  EXPECT_EQ(box->keystore().deletedEntries(), 1) << "only a finished compaction resets the count";
  EXPECT_TRUE(std::filesystem::exists(dir.file("mybox.quarnc")));

  // Puts that trigger the failing compaction still succeed: their frames are stored.
  for (int j = 0; j < 59; ++j) EXPECT_EQ(messageOf(box->put(key(j % 3), 20 + j)), "succeeded");
  EXPECT_EQ(console.lines().size(), 0u);
  EXPECT_EQ(messageOf(box->put(key(1), 99)), "succeeded");  // count 61: compaction tried and failed
  await(box->storage().compactionIdle());
  EXPECT_EQ(messageOf(box->put(key(2), 98)), "succeeded");  // and tried again at the next check
  await(box->storage().compactionIdle());
  ASSERT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[0], "Could not compact box \"mybox\": Injected rename failure " +
                                    dir.file("mybox.quarnc") +
                                    ": Input/output error (tried again after the next write)");

  ops->heal();
  await(box->put(key(0), 97));  // the retry now succeeds
  await(box->storage().compactionIdle());
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  auto again = reopen();
  EXPECT_EQ(*again->get(key(0)), QuarnValue(97));
  EXPECT_EQ(*again->get(key(1)), QuarnValue(99));
  EXPECT_EQ(*again->get(key(2)), QuarnValue(98));
}

TEST_F(QuarnTest, ADataFileShorterThanTheIndexFailsCompactionWithUnexpectedEof) {
  auto box = open();
  await(box->putAll({{"a", 1}, {"b", QuarnValue(std::string(200, 'b'))}}));
  await(box->put("a", 2));
  // Something outside the box cut the file behind the recorded frames.
  std::filesystem::resize_file(dataPath(), std::filesystem::file_size(dataPath()) - 30);
  Bytes cut = fileBytes(dataPath());
  EXPECT_EQ(messageOf(box->compact()), "QuarnError: Could not compact box: Unexpected EOF.");
  EXPECT_EQ(fileBytes(dataPath()), cut);
  EXPECT_EQ(messageOf(box->put("c", 3)), "succeeded");
  EXPECT_EQ(*box->get("a"), QuarnValue(2));
}

TEST_F(QuarnTest, ABoxWhoseFilesCannotBeReopenedAfterTheRenameIsClearlyClosed) {
  auto box = open();
  await(box->putAll({{"a", 1}, {"b", 2}}));
  await(box->put("a", 3));
  bool renamed = false;
  std::string data = dataPath();
  ops->failWhen([&](const std::string& call, const std::string& path) {
    if (call == "rename") renamed = true;
    return renamed && call == "open" && path == data;
  });
  EXPECT_THROW(test::await(box->compact()), std::system_error);
  ops->heal();
  EXPECT_FALSE(box->isOpen());
  EXPECT_FALSE(engine->isBoxOpen("mybox"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.lock")));
  EXPECT_EQ(messageOf(box->put("a", 4)), "QuarnError: Box has already been closed.");
  EXPECT_EQ(console.lines().size(), 1u);

  auto again = open();
  EXPECT_EQ(*again->get("a"), QuarnValue(3));
  EXPECT_EQ(*again->get("b"), QuarnValue(2));
  EXPECT_EQ(std::filesystem::file_size(dataPath()), 2 * encodeFrame(Frame("a", 1)).size());
}

// ---- the copy runs on a worker thread; the box goes on meanwhile

namespace {

// Fills a box of 15 keys until the next put starts a compaction, and holds that compaction's
// copy on the worker (at its first write) until the test releases it.
void startHeldCompaction(BoxImpl& box, FaultyFileOps& ops, std::map<std::string, QuarnValue>& model) {
  for (int i = 0; i < 15; ++i) {
    await(box.put(key(i), i));
    model[key(i)] = i;
  }
  for (int j = 0; j < 60; ++j) {
    await(box.put(key(j % 15), 100 + j));
    model[key(j % 15)] = 100 + j;
  }
  FaultyFileOps* seam = &ops;
  ops.holdWhen(
      [seam](const std::string& call, const std::string&) { return call == "pwrite" && seam->onWorker(); });
  await(box.put(key(0), 1000));
  model[key(0)] = 1000;
  ASSERT_TRUE(box.storage().compactionRunning());
  ASSERT_TRUE(runUntil([&] { return ops.holding(); }));
}

void expectHolds(BoxImpl& box, const std::map<std::string, QuarnValue>& model) {
  EXPECT_EQ(box.length(), model.size());
  for (const auto& [k, v] : model) EXPECT_EQ(*box.get(k), v) << k;
}

}  // namespace

TEST_F(QuarnTest, PutsDuringARunningCompactionAreAllThereAfterItAndAfterAReopen) {
  auto box = open();
  std::map<std::string, QuarnValue> model;
  startHeldCompaction(*box, *ops, model);
  int64_t deadBefore = box->keystore().deletedEntries();

  // Replacements and deletions of copied keys, new keys, a key added and deleted again: each
  // is done at once, while the copy waits.
  std::vector<Task<void>> puts = {box->put(key(3), QuarnValue("replaced")), box->deleteKey(key(4)),
                                  box->put("new", QuarnValue(std::string(70000, 'n'))),
                                  box->putAll({{"gone", 1}, {key(5), 55}}), box->deleteKey("gone")};
  for (const auto& p : puts) EXPECT_TRUE(p.done() && !p.failed());
  model[key(3)] = QuarnValue("replaced");
  model.erase(key(4));
  model["new"] = QuarnValue(std::string(70000, 'n'));
  model[key(5)] = 55;
  EXPECT_TRUE(box->storage().compactionRunning());
  expectHolds(*box, model);

  ops->release();
  await(box->storage().compactionIdle());
  expectHolds(*box, model);
  // What died meanwhile is in the new file and stays counted: keys 3, 4, 5 and "gone".
  EXPECT_EQ(box->keystore().deletedEntries(), 4);
  (void)deadBefore;
  EXPECT_EQ(std::filesystem::file_size(dataPath()), box->storage().appendOffset());
  for (const auto& [k, v] : model) {
    const FramePtr& f = box->keystore().get(k);
    Bytes at = fileBytes(dataPath());
    EXPECT_EQ(toHex(Bytes(at.begin() + f->offset, at.begin() + f->offset + *f->length)),
              toHex(encodeFrame(*f)))
        << k << " points at its bytes";
  }
  await(box->put("after", 1));
  model["after"] = 1;

  auto again = reopen();
  expectHolds(*again, model);
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(QuarnTest, CloseAndCompactWaitForARunningCompaction) {
  auto box = open();
  std::map<std::string, QuarnValue> model;
  startHeldCompaction(*box, *ops, model);
  await(box->put(key(1), QuarnValue("during")));
  model[key(1)] = QuarnValue("during");

  Task<void> compacted = box->compact();
  runPendingWork();
  EXPECT_FALSE(compacted.done());
  ops->release();
  await(compacted);
  EXPECT_FALSE(box->storage().compactionRunning());
  // The dead frame of key 1 came with the running compaction; the second one dropped it.
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  for (const auto& f : box->keystore().framesForCompaction()) EXPECT_GE(f->offset, 0);
  EXPECT_EQ(std::filesystem::file_size(dataPath()), box->storage().appendOffset());

  for (int j = 0; j < 60; ++j) await(box->put(key(j % 15), j));
  for (int j = 0; j < 60; ++j) model[key(j % 15)] = j;
  ops->holdWhen(
      [this](const std::string& call, const std::string&) { return call == "pwrite" && ops->onWorker(); });
  await(box->put(key(2), 2));  // the 61st dead frame
  model[key(2)] = 2;
  ASSERT_TRUE(box->storage().compactionRunning());
  ASSERT_TRUE(runUntil([&] { return ops->holding(); }));
  Task<void> closed = box->close();
  runPendingWork();
  EXPECT_FALSE(closed.done());
  EXPECT_TRUE(std::filesystem::exists(dir.file("mybox.lock")));
  ops->release();
  await(closed);
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.lock")));
  auto again = reopen();
  expectHolds(*again, model);
  EXPECT_EQ(again->keystore().deletedEntries(), 0) << "the closing compaction finished first";
}

TEST_F(QuarnTest, AFailedCopyOnTheWorkerLeavesTheBoxUsableAndIsRetried) {
  auto box = open();
  std::map<std::string, QuarnValue> model;
  startHeldCompaction(*box, *ops, model);
  Bytes before = fileBytes(dataPath());
  ops->failWhen(
      [this](const std::string& call, const std::string&) { return call == "fsync" && ops->onWorker(); });
  await(box->put(key(6), 66));  // appended to the old file while the copy runs
  model[key(6)] = 66;
  ops->release();
  await(box->storage().compactionIdle());
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Could not compact box \"mybox\": Injected fsync failure : No "
                                      "space left on device (tried again after the next write)"}));
  Bytes now = fileBytes(dataPath());
  EXPECT_EQ(Bytes(now.begin(), now.begin() + before.size()), before) << "the data file was only appended to";
  expectHolds(*box, model);
  EXPECT_GT(box->keystore().deletedEntries(), 60);

  ops->heal();
  console.clear();
  await(box->put(key(7), 77));  // the next check tries again
  model[key(7)] = 77;
  await(box->storage().compactionIdle());
  EXPECT_TRUE(console.lines().empty());
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
  expectHolds(*reopen(), model);
}

// A flush promises that every completed write survives a power loss: also one that landed in
// the old file during a copy, and one whose file's name (the rename) is not synced yet.
TEST_F(QuarnTest, AFlushDuringACompactionStaysDurableAcrossTheSwap) {
  auto box = open();
  std::map<std::string, QuarnValue> model;
  startHeldCompaction(*box, *ops, model);
  await(box->put("/get_offline_orders", QuarnValue("[1]")));
  await(box->flush());
  ops->calls.clear();
  ops->release();
  // Hold the worker again where it syncs the directory after the rename (the loop must take
  // up the copy first, so the worker cannot get there before this). Only that first one: the
  // flushes' syncs run on workers too.
  auto heldOnce = std::make_shared<bool>(false);
  ops->holdWhen([this, heldOnce](const std::string& call, const std::string&) {
    if (*heldOnce || call != "syncDirectory" || !ops->onWorker()) return false;
    *heldOnce = true;
    return true;
  });
  ASSERT_TRUE(runUntil([&] { return ops->holding(); }));
  {
    std::lock_guard<std::recursive_mutex> held(ops->lock);
    std::ptrdiff_t tailSynced = indexOf(ops->calls, "fdatasync ");
    std::ptrdiff_t renamed = indexOf(ops->calls, "rename " + dir.file("mybox.quarnc"));
    EXPECT_GE(tailSynced, 0) << "the flushed write copied after the copy is synced under the new name";
    EXPECT_LT(tailSynced, renamed);
    ops->calls.clear();
  }
  EXPECT_TRUE(box->storage().compactionRunning());
  await(box->put("/closedDrawerData", QuarnValue("[2]")));  // into the new file already
  await(box->flush());
  {
    std::lock_guard<std::recursive_mutex> held(ops->lock);
    // The put's append, then the flush: the data, and the directory that names the new file.
    EXPECT_EQ(ops->calls, (std::vector<std::string>{"pwrite ", "fdatasync ", "syncDirectory " + dir.path(),
                                                    "open " + dir.path()}));
  }
  ops->release();
  await(box->storage().compactionIdle());
  model["/get_offline_orders"] = QuarnValue("[1]");
  model["/closedDrawerData"] = QuarnValue("[2]");
  expectHolds(*reopen(), model);
}

// A directory sync the worker could not make after the rename stays owed: the next flush
// makes it (else the writes it flushed into the new file would go with the rename at a power
// cut), and once made, flushes sync the data alone again.
TEST_F(QuarnTest, ADirectorySyncTheWorkerMissedIsMadeByTheNextFlush) {
  auto box = open();
  for (int i = 0; i < 10; ++i) await(box->put(key(i % 2), QuarnValue(i)));
  ops->failWhen([this](const std::string& call,
                       const std::string&) { return call == "syncDirectory" && ops->onWorker(); },
                5 /* EIO */);
  EXPECT_THROW(await(box->compact()), std::system_error);
  ops->heal();
  const std::vector<std::string> dataThenFolder{"pwrite ", "fdatasync ", "syncDirectory " + dir.path(),
                                                "open " + dir.path()};
  const std::vector<std::string> dataAlone{"pwrite ", "fdatasync "};
  for (const auto& expected : {dataThenFolder, dataAlone}) {
    ops->calls.clear();
    await(box->put("/get_offline_orders", QuarnValue("[1]")));
    await(box->flush());
    EXPECT_EQ(ops->calls, expected);
  }
}
