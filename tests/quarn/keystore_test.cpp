// The key index's write transactions, driven directly: each pending write can be committed
// or cancelled in queue order, and a cancel restores exactly what the write replaced.

#include "quarn/src/box/keystore.h"

#include <map>
#include <random>

#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

FramePtr value(const std::string& key, QuarnValue v, int64_t offset = -1) {
  return std::make_shared<Frame>(key, std::move(v), std::nullopt, offset);
}
FramePtr removal(const std::string& key) { return std::make_shared<Frame>(Frame::deletedFrame(key)); }

// "k" -> its value as text, or "absent".
std::string at(const Keystore& ks, const std::string& key) {
  const FramePtr& f = ks.get(key);
  return f ? describeValue(f->value()) : "absent";
}

}  // namespace

TEST(QuarnKeystore, DeletedEntriesCountReplacementsAndRemovals) {
  Keystore ks(nullptr);
  ks.insert(value("a", 1), false);
  EXPECT_EQ(ks.deletedEntries(), 0);
  ks.insert(value("a", 2), false);
  EXPECT_EQ(ks.deletedEntries(), 1);
  ks.insert(value("a", QuarnValue()), false);  // a stored null replaces too
  EXPECT_EQ(ks.deletedEntries(), 2);
  ks.insert(removal("a"), false);
  EXPECT_EQ(ks.deletedEntries(), 3);
  ks.insert(removal("absent"), false);
  EXPECT_EQ(ks.deletedEntries(), 3);
  EXPECT_EQ(ks.length(), 0u);
}

TEST(QuarnKeystore, TransactionsCommitAndCancelInQueueOrder) {
  // Each scenario starts with "old" = 0 and no "new"; steps act on the queue.
  struct Step {
    char op;  // 'b' begin, 'c' commit, 'x' cancel
    std::vector<FramePtr> frames;
    std::string old, fresh;  // expected values of "old" and "new" afterwards
  };
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
  } scenarios[] = {
      {"new key, cancelled", {{'b', {value("new", 1)}, "0", "1"}, {'x', {}, "0", "absent"}}},
      {"replaced key, cancelled", {{'b', {value("old", 1)}, "1", "absent"}, {'x', {}, "0", "absent"}}},
      {"removal, cancelled", {{'b', {removal("old")}, "absent", "absent"}, {'x', {}, "0", "absent"}}},
      {"two writes, older cancelled",
       {{'b', {value("old", 1)}, "1", "absent"},
        {'b', {value("old", 2)}, "2", "absent"},
        {'x', {}, "2", "absent"},
        {'c', {}, "2", "absent"}}},
      {"two writes, both cancelled",
       {{'b', {value("old", 1)}, "1", "absent"},
        {'b', {value("old", 2)}, "2", "absent"},
        {'x', {}, "2", "absent"},
        {'x', {}, "0", "absent"}}},
      {"two writes, newer cancelled",
       {{'b', {value("old", 1)}, "1", "absent"},
        {'b', {value("old", 2)}, "2", "absent"},
        {'c', {}, "2", "absent"},
        {'x', {}, "1", "absent"}}},
      {"new key twice, both cancelled",
       {{'b', {value("new", 1)}, "0", "1"},
        {'b', {value("new", 2)}, "0", "2"},
        {'x', {}, "0", "2"},
        {'x', {}, "0", "absent"}}},
      {"removal then re-add, both cancelled",
       {{'b', {removal("old")}, "absent", "absent"},
        {'b', {value("old", 5)}, "5", "absent"},
        {'x', {}, "5", "absent"},
        {'x', {}, "0", "absent"}}},
      {"two-frame write overlapping a later put",
       {{'b', {value("old", 1), value("new", 1)}, "1", "1"},
        {'b', {value("new", 2)}, "1", "2"},
        {'x', {}, "0", "2"},
        {'x', {}, "0", "absent"}}},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    Keystore ks(nullptr);
    ks.insert(value("old", 0, 40), false);
    int64_t deletedBefore = 0;
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = s.steps[i];
      if (step.op == 'b') {
        EXPECT_TRUE(ks.beginTransaction(step.frames));
      } else {
        int64_t count = ks.deletedEntries();
        step.op == 'c' ? ks.commitTransaction() : ks.cancelTransaction();
        EXPECT_EQ(ks.deletedEntries(), count) << "a cancel never lowers the count";
      }
      EXPECT_GE(ks.deletedEntries(), deletedBefore);
      deletedBefore = ks.deletedEntries();
      EXPECT_EQ(at(ks, "old"), step.old);
      EXPECT_EQ(at(ks, "new"), step.fresh);
      EXPECT_EQ(ks.length(), static_cast<std::size_t>((step.old != "absent") + (step.fresh != "absent")));
    }
    EXPECT_EQ(ks.pendingTransactions(), 0u);
    // A restored frame is the very frame from before, with its old offset.
    if (at(ks, "old") == "0") {
      EXPECT_EQ(ks.get("old")->offset, 40);
    }
  }
}

TEST(QuarnKeystore, AWriteThatChangesNothingQueuesNothing) {
  Keystore ks(nullptr);
  EXPECT_FALSE(ks.beginTransaction({removal("absent")}));
  EXPECT_EQ(ks.pendingTransactions(), 0u);
}

// The table under the index: puts, replacements and removals in random order, with keys that
// crowd the same slots, against a plain map; every key is found or not exactly as in the map.
TEST(QuarnFrameIndex, RandomPutsAndRemovalsMatchAPlainMap) {
  FrameIndex index;
  std::map<QuarnKey, int, QuarnKeyLess> model;
  std::mt19937 rng(11);
  auto keyOf = [&](uint32_t n) -> QuarnKey {
    if (n % 3 == 0) return QuarnKey(int64_t{n * 4096});  // multiples of a power of two
    return QuarnKey("k" + std::to_string(n));
  };
  for (int step = 0; step < 20000; ++step) {
    QuarnKey key = keyOf(rng() % 3000);
    if (rng() % 3 == 0) {
      FramePtr out = index.remove(key);
      EXPECT_EQ(out != nullptr, model.erase(key) == 1);
    } else {
      auto frame = std::make_shared<Frame>(key, QuarnValue(step));
      FramePtr out = index.put(frame);
      EXPECT_EQ(out != nullptr, model.count(key) == 1);
      model[key] = step;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(index.size(), model.size());
      for (uint32_t n = 0; n < 3000; ++n) {
        QuarnKey k = keyOf(n);
        auto it = model.find(k);
        const FramePtr& f = index.get(k);
        ASSERT_EQ(f != nullptr, it != model.end()) << describeKey(k);
        if (f) {
          ASSERT_EQ(f->value(), QuarnValue(it->second)) << describeKey(k);
        }
      }
    }
  }
  std::size_t seen = 0;
  index.forEach([&](const FramePtr&) { ++seen; });
  EXPECT_EQ(seen, model.size());
}
