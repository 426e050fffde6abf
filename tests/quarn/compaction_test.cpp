// Compaction: when it runs, what the new data file holds, and what a failure at each step
// leaves behind.

#include <algorithm>
#include <filesystem>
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

  await(box->put(key(60 % 15), 160));  // count 61: this put completes after the compaction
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
  EXPECT_TRUE(console.empty());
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
  EXPECT_EQ(console.size(), 0u);
  EXPECT_EQ(messageOf(box->put(key(1), 99)), "succeeded");  // count 61: compaction tried and failed
  EXPECT_EQ(messageOf(box->put(key(2), 98)), "succeeded");  // and tried again at the next check
  ASSERT_EQ(console.size(), 2u);
  EXPECT_EQ(console[0], "Could not compact box \"mybox\": Injected rename failure " +
                            dir.file("mybox.quarnc") +
                            ": Input/output error (tried again after the next write)");

  ops->heal();
  await(box->put(key(0), 97));  // the retry now succeeds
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
  EXPECT_EQ(console.size(), 1u);

  auto again = open();
  EXPECT_EQ(*again->get("a"), QuarnValue(3));
  EXPECT_EQ(*again->get("b"), QuarnValue(2));
  EXPECT_EQ(std::filesystem::file_size(dataPath()), 2 * encodeFrame(Frame("a", 1)).size());
}
