// A write of a few megabytes (a stored catalogue) is encoded and written on a worker, in its
// turn among the box's writes: the loop turns meanwhile, the index shows the new value at once,
// later writes land after it, and a value the format cannot carry or a failed write undoes it.

#include <filesystem>
#include <string>
#include <vector>

#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn/src/util/quarn_error.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

// More than the box encodes on the loop.
const std::string kLarge(5 << 20, 'c');

// Picks out the data writes made off the loop. As a hold or fail rule it leaves small puts, which
// are written on the loop, untouched, so a test can stop a large write alone.
bool pwriteOnWorker(const FaultyFileOps& ops, const std::string& call) {
  return call == "pwrite" && ops.onWorker();
}

}  // namespace

TEST_F(QuarnTest, ALargeWriteRunsOnAWorkerInItsTurnAndLaterWritesLandAfterIt) {
  auto box = open();
  // Awaited before the hold is set, so an older value already stands under the key the large write
  // replaces.
  await(box->put("catalogue", QuarnValue("old")));
  ops->holdWhen([this](const std::string& call, const std::string&) { return pwriteOnWorker(*ops, call); });
  // Not awaited here: the held pwrite finishes only after release(), so an await at this point
  // would never return.
  Task<void> large = box->put("catalogue", QuarnValue(kLarge));
  ASSERT_TRUE(runUntil([&] { return ops->holding(); })) << "the large value is written off the loop";
  // The loop turns; the index holds the new value; later writes wait for their turn.
  EXPECT_EQ(box->get("catalogue")->getIf<std::string>()->size(), kLarge.size());
  // Both are small enough to be written at once on the loop, so if they stay pending it is the
  // queue that keeps them back. One shares the large write's key and the other does not, as order
  // matters for the whole box and not just per key.
  Task<void> small = box->put("catalogue", QuarnValue("new"));
  Task<void> other = box->put("other", QuarnValue(1));
  // The condition is never true, so the loop turns for the full 30 ms and a write that wrongly
  // jumped the queue gets its chance to complete.
  runUntil([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_FALSE(large.done());
  EXPECT_FALSE(small.done());
  // The index follows the order of the puts and not of the disk: "new" is visible while the large
  // value before it is still held.
  EXPECT_EQ(*box->get("catalogue")->getIf<std::string>(), "new");
  ops->release();
  await(large);
  await(small);
  await(other);
  // With every write landed, the file ends exactly where the next frame would go, so no gap or
  // stray bytes remain.
  EXPECT_EQ(std::filesystem::file_size(dataPath()), box->storage().appendOffset());
  closeBox(box);
  auto again = reopen();
  EXPECT_EQ(*again->get("catalogue")->getIf<std::string>(), "new");
  EXPECT_EQ(*again->get("other"), QuarnValue(1));
  EXPECT_FALSE(again->storage().tailRepair().has_value());
}

TEST_F(QuarnTest, ALargeWriteTheFormatCannotCarryOrTheDiskRefusesIsUndone) {
  // The bad byte sits in the middle, 2,621,440 bytes in, so the text looks valid for a long way.
  // 0xC3 opens a two-byte sequence, and the 'c' after it is no continuation byte.
  std::string badText = kLarge;
  badText[badText.size() / 2] = '\xC3';  // a UTF-8 sequence cut short
  struct Case {
    const char* name;
    std::vector<std::pair<QuarnKey, QuarnValue>> values;
    bool diskFull;
  };
  std::vector<Case> cases;
  cases.push_back({"a text that is not UTF-8", {}, false});
  cases.back().values.emplace_back(QuarnKey("catalogue"), QuarnValue(badText));
  // The good entry comes first, so undoing the batch has to take back an entry that could have
  // been written by itself.
  cases.push_back({"a batch with such a text", {}, false});
  cases.back().values.emplace_back(QuarnKey("cart"), QuarnValue("[]"));
  cases.back().values.emplace_back(QuarnKey("catalogue"), QuarnValue(badText));
  // Here the values are valid and the write itself fails. The large text puts the whole batch on a
  // worker, where the fail rule applies.
  cases.push_back({"a full disk", {}, true});
  cases.back().values.emplace_back(QuarnKey("catalogue"), QuarnValue(kLarge));
  cases.back().values.emplace_back(QuarnKey("cart"), QuarnValue("[]"));
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = open();
    await(box->put("catalogue", QuarnValue("old")));
    // The size with only "old" stored; an undone write has to bring the file back to exactly this
    // length.
    const std::uint64_t before = std::filesystem::file_size(dataPath());
    if (c.diskFull)
      ops->failWhen(
          [this](const std::string& call, const std::string&) { return pwriteOnWorker(*ops, call); });
    Task<void> write = box->putAll(std::move(c.values));
    // The base class covers both kinds of failure, the value that cannot be encoded and the
    // refused write.
    EXPECT_THROW(await(write), std::exception);
    ops->heal();
    EXPECT_EQ(*box->get("catalogue")->getIf<std::string>(), "old");
    // The key had no earlier value, so undoing means it is absent again, not present with a null.
    EXPECT_FALSE(box->containsKey(QuarnKey("cart")));
    EXPECT_EQ(std::filesystem::file_size(dataPath()), before);
    // The box goes on.
    await(box->put("after", QuarnValue(2)));
    // Reopening reads the file afresh, which shows that the undo holds on disk too and that the
    // later put landed behind a sound frame.
    closeBox(box);
    auto again = reopen();
    EXPECT_EQ(*again->get("catalogue")->getIf<std::string>(), "old");
    EXPECT_EQ(*again->get("after"), QuarnValue(2));
    closeBox(again);
    // Removed once the box is closed, so the next case does not start with this one's "after"
    // entry.
    std::filesystem::remove(dataPath());
  }
}

// Cuts the file inside a batch that mixes a tiny entry and a 5 MiB one. The batch must load as a
// unit: the tiny entry may not survive without the large one.
TEST_F(QuarnTest, ALargeBatchLoadsWholeOrNotAtAll) {
  std::uint64_t before = 0, end = 0;
  {
    auto box = open();
    await(box->put("kept", QuarnValue(1)));
    // The batch starts at this offset, so each cut made from here on leaves "kept" whole.
    before = box->storage().appendOffset();
    std::vector<std::pair<QuarnKey, QuarnValue>> batch;
    batch.emplace_back(QuarnKey("cart"), QuarnValue("[]"));
    batch.emplace_back(QuarnKey("catalogue"), QuarnValue(kLarge));
    await(box->putAll(std::move(batch)));
    end = box->storage().appendOffset();
    closeBox(box);
  }
  const Bytes whole = fileBytes(dataPath());
  // The first length ends inside the large text, the second lacks just the last byte, and the
  // third is the complete file, the one length at which the batch may appear.
  for (std::uint64_t length : {before + 200, end - 1, end}) {
    SCOPED_TRACE(length);
    // Written anew from the saved copy each time, as opening a cut file may change it on disk.
    writeBytes(dataPath(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    auto box = reopen();
    EXPECT_EQ(box->containsKey(QuarnKey("cart")), length == end);
    EXPECT_EQ(box->containsKey(QuarnKey("catalogue")), length == end);
    EXPECT_TRUE(box->containsKey(QuarnKey("kept")));
    closeBox(box);
    // Clears what a repair set aside, so no round meets the copies of an earlier one.
    for (const auto& name : setAsideFiles()) std::filesystem::remove(dir.file(name));
  }
}

// Lists of numbers hold no text at all, so a size counted from texts alone would keep even 600,000
// ids on the loop. Each shape of value here has to be counted through its elements.
TEST_F(QuarnTest, AWriteIsSizedByWhatItHoldsNotByItsTextsAlone) {
  QuarnValue::List ids;
  for (int i = 0; i < 600000; ++i) ids.emplace_back(i);
  QuarnMap products;
  for (int i = 0; i < 300000; ++i)
    products.rawEntries().emplace_back(QuarnValue(i), QuarnValue("product-00"));
  QuarnValue::List nested;
  // Each inner list is tiny; only a count that goes down into all 200,000 of them finds the value
  // large.
  for (int i = 0; i < 200000; ++i) nested.emplace_back(QuarnValue::List{QuarnValue(i), QuarnValue(true)});
  struct Case {
    const char* name;
    QuarnValue value;
    bool offLoop;
  };
  const std::vector<Case> cases = {
      {"a short text", QuarnValue("espresso"), false},
      {"a thousand ids", QuarnValue(QuarnValue::List(ids.begin(), ids.begin() + 1000)), false},
      {"a long text", QuarnValue(kLarge), true},
      {"600,000 ids", QuarnValue(ids), true},
      {"600,000 ids as a typed list", QuarnValue(QuarnValue::IntList(600000, 7)), true},
      {"a map of 300,000 entries", QuarnValue(products), true},
      {"200,000 small lists", QuarnValue(nested), true},
  };
  auto box = open();
  // The hold rule serves as the probe: a write that reaches a worker gets stuck and shows up as
  // holding, while one made on the loop passes the rule and completes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ops->holdWhen([this](const std::string& call, const std::string&) { return pwriteOnWorker(*ops, call); });
    Task<void> write = box->put("value", c.value);
    // Held on a worker, or written on the loop without one.
    EXPECT_TRUE(runUntil([&] { return ops->holding() || write.done(); }));
    EXPECT_EQ(ops->holding(), c.offLoop);
    // Also needed when nothing was held, since it drops the rule; the next case sets it again.
    ops->release();
    await(write);
    EXPECT_EQ(*box->get("value"), c.value);
  }
}

// Puts large texts in different places: one as a whole value, one inside a list with a number
// behind it, with small entries around them. A text written at the wrong offset or length would
// spoil what follows it.
TEST_F(QuarnTest, LargeTextsWrittenFromWhereTheirFramesHoldThemLoadBackWhole) {
  const std::string second(3 << 20, 'd');
  auto box = open();
  std::vector<std::pair<QuarnKey, QuarnValue>> batch;
  batch.emplace_back(QuarnKey("cart"), QuarnValue("[]"));
  batch.emplace_back(QuarnKey("catalogue"), QuarnValue(kLarge));
  batch.emplace_back(QuarnKey("both"), QuarnValue(QuarnValue::List{QuarnValue(second), QuarnValue(2)}));
  await(box->putAll(std::move(batch)));
  await(box->put("after", QuarnValue(1)));
  // Checked before closing, so the offset the box keeps in memory is compared with what really
  // reached the file.
  EXPECT_EQ(std::filesystem::file_size(dataPath()), box->storage().appendOffset());
  closeBox(box);
  auto again = reopen();
  EXPECT_FALSE(again->storage().tailRepair().has_value());
  EXPECT_EQ(*again->get("cart"), QuarnValue("[]"));
  EXPECT_EQ(*again->get("catalogue"), QuarnValue(kLarge));
  EXPECT_EQ(*again->get("both"), QuarnValue(QuarnValue::List{QuarnValue(second), QuarnValue(2)}));
  EXPECT_EQ(*again->get("after"), QuarnValue(1));
}
