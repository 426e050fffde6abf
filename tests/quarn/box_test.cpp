// The engine and its boxes over real files: opening, reading, writing, refusing, rolling
// back failed writes, ordering, closing.

#include <filesystem>
#include <system_error>

#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

// Each name is folded to lower case before lookup and before file names are built, so "MyBox",
// "MYBOX" and "mYbOx" lead to one box object, one data file and one lock file. Equal pointers
// matter here: two boxes over one file would each keep their own append position.
TEST_F(QuarnTest, BoxNamesAreCaseFoldedAndOpensShareOneBox) {
  auto a = open("MyBox");
  auto b = open("MYBOX");
  EXPECT_EQ(a, b);
  EXPECT_TRUE(engine->isBoxOpen("mybox"));
  EXPECT_EQ(a->name(), "mybox");
  EXPECT_TRUE(std::filesystem::exists(dir.file("mybox.quarn")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("mybox.lock")));
  EXPECT_EQ(engine->box("mYbOx"), a);
  EXPECT_EQ(engine->getBoxWithoutCheckInternal("MyBox"), a.get());
  // Asking for an open box under another type is an error, and the message names the type it was
  // opened with, not the requested one.
  try {
    engine->box("mybox", "Map<String, int>");
    ADD_FAILURE();
  } catch (const QuarnError& e) {
    EXPECT_STREQ(e.what(), "QuarnError: The box \"mybox\" is already open and of type Box<dynamic>.");
  }
  EXPECT_TRUE(console.lines().empty());
}

// A failed open must not leave the name marked as being opened. The same engine therefore opens
// the same box a second time, after init has given it a directory, and this time has to succeed.
TEST_F(QuarnTest, OpeningBeforeInitFailsAndLeavesNothingPending) {
  QuarnImpl fresh;
  EXPECT_EQ(messageOf(fresh.openBox("MyBox")),
            "QuarnError: You need to initialize Quarn or provide a path to store the box.");
  EXPECT_FALSE(fresh.isBoxOpen("mybox"));
  fresh.init(dir.file("nested/deeper/"));
  auto box = test::await(fresh.openBox("MyBox"));
  // A trailing "/" is dropped and missing parents are created.
  EXPECT_EQ(box->storage().path(), dir.file("nested/deeper/mybox.quarn"));
  test::await(box->close());
}

// get gives a null value both for a stored null and for an absent key, so it cannot tell the two
// apart. containsKey and length can: the stored null counts as an entry.
TEST_F(QuarnTest, NullIsAValueAndAbsentKeysReadAsNull) {
  auto box = open();
  await(box->put("stored-null", QuarnValue()));
  EXPECT_TRUE(box->get("stored-null")->isNull());
  EXPECT_TRUE(box->get("absent")->isNull());
  EXPECT_EQ(box->length(), 1u);
  EXPECT_TRUE(box->containsKey("stored-null"));
  EXPECT_FALSE(box->containsKey("absent"));
  EXPECT_FALSE(box->isEmpty());
}

TEST_F(QuarnTest, ValuesSurviveARestartDecodedEqual) {
  auto box = open();
  QuarnValue productIds(
      QuarnValue::List{QuarnMap{{"product_id", 12}, {"sku", "A-1"}},
                       QuarnMap{{"product_id", 13}, {"price", 2.5}, {"tags", QuarnValue::List{}}}});
  await(box->put("/product_ids 0", productIds));
  await(box->put("/cart_box_name", QuarnValue("[{\"product_id\":12}]")));
  await(box->put(7, QuarnValue(true)));
  // Overwrites "/cart_box_name" with null and adds a fourth key. Five entries have now been
  // written for four keys, which is what the length of 4 and the deletedEntries of 1 after the
  // reopen count.
  await(box->putAll({{"/cart_box_name", QuarnValue()}, {"custom_products_key", QuarnValue()}}));
  auto held = box->get("/product_ids 0");
  EXPECT_EQ(held.get(), box->get("/product_ids 0").get()) << "the stored object itself until a reopen";

  auto again = reopen();
  EXPECT_EQ(*again->get("/product_ids 0"), productIds);
  EXPECT_TRUE(again->get("/cart_box_name")->isNull());
  EXPECT_TRUE(again->containsKey("custom_products_key"));
  EXPECT_EQ(*again->get(7), QuarnValue(true));
  EXPECT_EQ(again->length(), 4u);
  EXPECT_EQ(*held, productIds) << "a value handed out earlier stays valid";
  EXPECT_EQ(again->keystore().deletedEntries(), 1);
}

// Checks both directions of the file format: fixture frames placed in the data file must load, and
// the same operations made through a box must produce the same bytes.
TEST_F(QuarnTest, GoldenFramesWrittenByAnotherBuildOpenHereAndTheReverse) {
  Bytes golden =
      concat({fileBytes(fixture("quarn/delete_abc.frame")), fileBytes(fixture("quarn/null_abc.frame")),
              fileBytes(fixture("quarn/true_7.frame")), fileBytes(fixture("quarn/abc_abc.frame"))});
  writeBytes(dataPath(), golden);
  auto box = open();
  // The frames for "abc" are a deletion, a null and then the text "abc". The last one wins, so two
  // keys remain, and a deletion of a key not seen before does no harm.
  EXPECT_EQ(*box->get("abc"), QuarnValue("abc"));
  EXPECT_EQ(*box->get(7), QuarnValue(true));
  EXPECT_EQ(box->length(), 2u);
  closeBox(box);

  // Starts from an empty file, so that whatever is compared below was written by the calls that
  // follow.
  std::filesystem::remove(dataPath());
  box = open();
  await(box->deleteKey("abc"));  // absent: nothing is written
  await(box->put("abc", QuarnValue()));
  await(box->put(7, QuarnValue(true)));
  await(box->put("abc", QuarnValue("abc")));
  closeBox(box);
  // The comparison skips the first 13 golden bytes, the deletion frame, because deleting an absent
  // key wrote nothing. The other three frames must match in order, byte for byte.
  EXPECT_EQ(toHex(fileBytes(dataPath())), toHex(Bytes(golden.begin() + 13, golden.end())));
}

// The calls that return tasks report the closed box through the task, while get, length and
// isEmpty throw straight from the call, hence the two ways of checking. Closing again is the
// exception: it succeeds.
TEST_F(QuarnTest, AClosedBoxRefusesEverythingAndIsForgotten) {
  auto box = open();
  await(box->put("k", 1));
  closeBox(box);
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.lock")));
  EXPECT_FALSE(engine->isBoxOpen("mybox"));
  const std::string closed = "QuarnError: Box has already been closed.";
  EXPECT_EQ(messageOf(box->put("k", 2)), closed);
  EXPECT_EQ(messageOf(box->putAll({{"k", 2}})), closed);
  EXPECT_EQ(messageOf(box->compact()), closed);
  EXPECT_EQ(messageOf(box->flush()), closed);
  EXPECT_EQ(messageOf(box->deleteKey("k")), closed);
  EXPECT_EQ(messageOf(box->close()), "succeeded");
  for (auto call : std::initializer_list<std::function<void()>>{
           [&] { box->get("k"); }, [&] { box->length(); }, [&] { box->isEmpty(); }}) {
    try {
      call();
      ADD_FAILURE();
    } catch (const QuarnError& e) {
      EXPECT_EQ(e.what(), closed);
    }
  }
  try {
    engine->box("mybox");
    ADD_FAILURE();
  } catch (const QuarnError& e) {
    EXPECT_STREQ(e.what(), "QuarnError: Box not found. Did you forget to call Quarn.openBox()?");
  }
  // A later open makes a new box object from the files.
  auto next = open();
  EXPECT_NE(next, box);
  EXPECT_EQ(*next->get("k"), QuarnValue(1));
}

// Integer keys must fit 0..4294967295 and text keys 255 bytes, so -1, 2^32 and 256 bytes each miss
// by one. A refused batch must leave the index, the count of pending transactions and the file as
// they were.
TEST_F(QuarnTest, WhatTheFormatCannotCarryIsRefusedBeforeTheIndexChanges) {
  auto box = open();
  await(box->put("keep", 1));
  Bytes before = fileBytes(dataPath());
  struct Case {
    const char* name;
    std::vector<std::pair<QuarnKey, QuarnValue>> entries;
  } cases[] = {
      {"negative integer key", {{QuarnKey(-1), 1}}},
      {"integer key 2^32", {{QuarnKey(4294967296), 1}}},
      {"text key of 256 bytes", {{QuarnKey(std::string(256, 'x')), 1}}},
      {"invalid UTF-8 key", {{QuarnKey("\xFF"), 1}}},
      {"invalid UTF-8 value", {{"keep", QuarnValue("\xC3")}}},
      {"invalid UTF-8 deep in a map", {{"keep", QuarnMap{{"a", QuarnValue::List{"\xED\xA0\x80"}}}}}},
      {"big integer over 255 characters", {{"keep", QuarnValue(QuarnBigInt(std::string(300, '1')))}}},
      {"date-time past the readable range",
       {{"keep", QuarnValue(QuarnDateTime{std::chrono::sys_time<std::chrono::microseconds>(
                                              std::chrono::milliseconds(8640000000000001)),
                                          true})}}},
      // One bad entry refuses the whole batch, the good one included.
      {"good and bad in one batch", {{"keep", 2}, {"new", 3}, {QuarnKey(-5), 1}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Task<void> put = box->putAll(c.entries);
    // The task is finished as soon as putAll returns: the refusal comes before any waiting, so
    // result can be read without running the loop.
    ASSERT_TRUE(put.done());
    EXPECT_THROW(put.result(), QuarnError);
    EXPECT_EQ(*box->get("keep"), QuarnValue(1));
    EXPECT_FALSE(box->containsKey("new"));
    EXPECT_EQ(box->length(), 1u);
    EXPECT_EQ(box->keystore().pendingTransactions(), 0u);
  }
  EXPECT_EQ(fileBytes(dataPath()), before);
  // Several refused batches tried to overwrite "keep". None of them may count its old frame as
  // replaced, as the file still needs that frame.
  EXPECT_EQ(box->keystore().deletedEntries(), 0);
  EXPECT_EQ(*reopen()->get("keep"), QuarnValue(1)) << "nothing refused can keep the box from opening";
}

// The write fails after part of it has reached the disk. Memory must go back to the old value of
// "a" and forget "c", and the file must be cut to its old end, so that the next append starts at a
// frame border.
TEST_F(QuarnTest, AFailedAppendIsRolledBackInMemoryAndOnDisk) {
  auto box = open();
  await(box->put("a", 1));
  await(box->put("b", 2));
  Bytes before = fileBytes(dataPath());
  uint64_t offset = box->storage().appendOffset();

  // A torn two-frame write: the first frame reaches the disk whole before the disk fills.
  ops->partialBytes = encodeFrame(Frame("a", QuarnValue(10))).size() + 3;
  ops->failWhen([](const std::string& call, const std::string&) { return call == "pwrite"; });
  Task<void> put = box->putAll({{"a", 10}, {"c", 30}});
  EXPECT_THROW(test::await(put), std::system_error);
  EXPECT_EQ(*box->get("a"), QuarnValue(1));
  EXPECT_FALSE(box->containsKey("c"));
  EXPECT_EQ(box->length(), 2u);
  EXPECT_EQ(fileBytes(dataPath()), before) << "the torn bytes were cut back off";
  EXPECT_EQ(box->storage().appendOffset(), offset);

  ops->heal();
  await(box->put("d", 4));
  auto again = reopen();
  EXPECT_EQ(*again->get("a"), QuarnValue(1));
  EXPECT_FALSE(again->containsKey("c"));
  EXPECT_EQ(*again->get("d"), QuarnValue(4));
  // No recovery message means that the reopen met whole frames up to the end of the file, with no
  // torn bytes between "b" and "d".
  EXPECT_EQ(countLines("Recovering corrupted box."), 0);
}

TEST_F(QuarnTest, TornBytesThatCouldNotBeCutAreCutBeforeTheNextAppend) {
  auto box = open();
  await(box->put("a", 1));
  Bytes before = fileBytes(dataPath());
  // Both frames land whole, then the write reports a failure and the cut fails as well.
  ops->partialBytes = 2 * encodeFrame(Frame("b", QuarnValue(2))).size();
  ops->failWhen(
      [](const std::string& call, const std::string&) { return call == "pwrite" || call == "truncate"; });
  EXPECT_THROW(test::await(box->putAll({{"b", 2}, {"c", 3}})), std::system_error);
  ops->heal();
  // Confirms the setup: the failed truncate really left the extra bytes in the file, so the
  // following put has something to cut.
  EXPECT_NE(fileBytes(dataPath()), before);
  // The next frame is as long as "b": without the cut, "c" would follow it intact.
  await(box->put("e", 5));
  auto again = reopen();
  EXPECT_FALSE(again->containsKey("c")) << "a rolled-back write came back";
  // Two entries remain, "a" and "e". Three would mean that "c" had been read from behind the new
  // frame.
  EXPECT_EQ(again->length(), 2u);
}

// Several puts are in flight at once and the third write fails. Its rollback must not touch the
// newer value 4 in memory, and the failure must not stop the puts queued behind it.
TEST_F(QuarnTest, PutsMadeWithoutWaitingLandInCallOrder) {
  auto box = open();
  int pwrites = 0;
  ops->failWhen(
      [&](const std::string& call, const std::string&) { return call == "pwrite" && ++pwrites == 3; });
  std::vector<Task<void>> puts;
  puts.push_back(box->put("k", 1));
  puts.push_back(box->put("k", 2));
  puts.push_back(box->put("k", 3));  // fails
  puts.push_back(box->put("other", QuarnValue("x")));
  puts.push_back(box->put("k", 4));
  // Nothing has been awaited yet: a put changes the index at the call, so a reader sees the newest
  // value before it is on disk.
  EXPECT_EQ(*box->get("k"), QuarnValue(4));
  for (std::size_t i = 0; i < puts.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 2) {
      EXPECT_THROW(test::await(puts[i]), std::system_error);
    } else {
      EXPECT_NO_THROW(test::await(puts[i]));
    }
  }
  ops->heal();
  // The file holds the successful writes in call order: the last one wins after a reopen.
  EXPECT_EQ(box->keystore().get("k")->offset + *box->keystore().get("k")->length,
            static_cast<int64_t>(box->storage().appendOffset()));
  auto again = reopen();
  EXPECT_EQ(*again->get("k"), QuarnValue(4));
  EXPECT_EQ(*again->get("other"), QuarnValue("x"));
}

// A deletion has to be written to the file as well as taken from the index, or the older frame of
// "b" would bring the key back at the next load. The same holds for clear.
TEST_F(QuarnTest, DeletionsRemoveKeysAndSurviveARestart) {
  auto box = open();
  await(box->putAll({{"a", 1}, {"b", 2}, {"c", 3}, {10, 4}}));
  await(box->deleteKey("b"));
  EXPECT_FALSE(box->containsKey("b"));
  EXPECT_EQ(box->keystore().deletedEntries(), 1);
  auto again = reopen();
  EXPECT_FALSE(again->containsKey("b"));
  EXPECT_EQ(again->length(), 3u);
  await(again->clear());
  EXPECT_TRUE(again->isEmpty());
  EXPECT_TRUE(reopen()->isEmpty());
}

TEST_F(QuarnTest, FlushMakesTheDataFileDurable) {
  auto box = open();
  await(box->put("/get_offline_orders", QuarnValue("[]")));
  // Drops the calls made by opening and writing, so that the list compared below holds what flush
  // itself did: one fdatasync and nothing else.
  ops->calls.clear();
  await(box->flush());
  EXPECT_EQ(ops->calls, std::vector<std::string>{"fdatasync "});
  ops->failWhen([](const std::string& call, const std::string&) { return call == "fdatasync"; }, 5 /* EIO */);
  EXPECT_THROW(test::await(box->flush()), std::system_error);
}

// A value loaded from disk may stay in the block it was read with until it is first used.
// getOffLoop copies a large one on a worker, so that megabytes of copying do not hold up the loop.
TEST_F(QuarnTest, ALargeValueLeftInItsLoadBlockIsCopiedOutOffTheLoopOnce) {
  const std::string large(std::size_t{3} << 20, 'c');
  {
    auto box = open();
    await(box->put("catalogue", QuarnValue(large)));
    await(box->put("Bytes", QuarnValue(QuarnValue::Bytes(std::size_t{2} << 20, 7))));
    await(box->put("small", QuarnValue("tea")));
    closeBox(box);
  }
  // The reopen matters: values just put are held as objects already, while loaded ones still lie
  // in their block.
  auto box = reopen();
  // Two readers at once share the one copy, and get gives the same value after.
  Task<std::shared_ptr<const QuarnValue>> first = box->getOffLoop("catalogue");
  Task<std::shared_ptr<const QuarnValue>> second = box->getOffLoop("catalogue");
  // Not done yet, which shows that the copy was handed to a worker. The small value further down
  // is done at once.
  EXPECT_FALSE(first.done());
  EXPECT_EQ(await(first), await(second));
  EXPECT_EQ(await(first)->asString(), large);
  EXPECT_EQ(box->get("catalogue"), await(first));
  // Once the value has its own copy, the frame lets go of the load block, so the block is no
  // longer kept alive by this entry.
  EXPECT_EQ(box->keystore().get(QuarnKey(std::string("catalogue")))->block(), nullptr);
  EXPECT_EQ(await(box->getOffLoop("Bytes"))->kind(), QuarnValue::Kind::Bytes);
  // Small values and absent keys need no worker.
  Task<std::shared_ptr<const QuarnValue>> small = box->getOffLoop("small");
  EXPECT_TRUE(small.done());
  EXPECT_EQ(await(small)->asString(), "tea");
  EXPECT_TRUE(await(box->getOffLoop("absent"))->isNull());
  // A value the loop took out meanwhile stays the one it took.
  closeBox(box);
  box = reopen();
  Task<std::shared_ptr<const QuarnValue>> racing = box->getOffLoop("catalogue");
  // A plain get overtakes the worker here. The pending task must then give the same object, not a
  // second copy, so that readers agree on one pointer.
  std::shared_ptr<const QuarnValue> taken = box->get("catalogue");
  EXPECT_EQ(await(racing), taken);
  EXPECT_EQ(taken->asString(), large);
}
