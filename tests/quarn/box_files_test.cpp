// The box files at open: tail repair with its side copy, undecodable frames, the compaction
// file left by a crash, and the lock that keeps a second opener out without touching anything.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/async/clock.h"
#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "quarn/src/binary/frame_slab.h"
#include "quarn/src/crypto/crc32.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

TEST_F(QuarnTest, ADamagedTailIsCopiedAsideCutAndReportedOnce) {
  Bytes a = encodeFrame(Frame("a", QuarnValue(1)));
  Bytes b = encodeFrame(Frame("b", QuarnValue("two")));
  Bytes c = encodeFrame(Frame("c", QuarnValue(true)));
  Bytes three = concat({a, b, c});
  std::size_t cAt = a.size() + b.size();
  Bytes flipped = three;
  flipped[a.size() + 10] ^= 0x04;

  struct Case {
    const char* name;
    Bytes file;
    std::size_t cut;  // file length after the open; == file.size() when intact
    std::vector<std::string> keys;
    bool torn;  // only a last frame cut short
  } cases[] = {
      {"empty file", {}, 0, {}, false},
      {"intact", three, three.size(), {"a", "b", "c"}, false},
      {"last frame lacks its final byte", Bytes(three.begin(), three.end() - 1), cAt, {"a", "b"}, true},
      {"one stray byte", concat({three, hex("00")}), three.size(), {"a", "b", "c"}, true},
      {"three stray bytes", concat({three, hex("15 00 00")}), three.size(), {"a", "b", "c"}, true},
      {"bit flipped in the middle frame", flipped, a.size(), {"a"}, false},
      {"length 7", concat({a, hex("07 00 00 00 01 01 62 00 00 00 00"), c}), a.size(), {"a"}, false},
      {"zero-filled tail", concat({three, Bytes(4096, 0)}), three.size(), {"a", "b", "c"}, false},
      // Loading reads in blocks: frames across block edges, and one larger than a block.
      {"frames across block edges",
       concat({encodeFrame(Frame("big", QuarnValue(std::string(1500000, 'x')))), a, b, c,
               Bytes(three.begin(), three.end() - 3)}),
       encodeFrame(Frame("big", QuarnValue(std::string(1500000, 'x')))).size() + three.size() + cAt,
       {"a", "b", "big", "c"},
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& name : setAsideFiles()) std::filesystem::remove(dir.file(name));
    writeBytes(dataPath(), k.file);
    console.clear();
    auto box = reopen();
    std::vector<std::string> keys;
    for (const auto& f : box->keystore().frames()) keys.push_back(std::get<std::string>(f->key));
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, k.keys);
    EXPECT_EQ(std::filesystem::file_size(dataPath()), k.cut);
    bool damaged = k.cut != k.file.size();
    EXPECT_EQ(countLines("Recovering corrupted box."), damaged ? 1 : 0);
    const auto& repair = box->storage().tailRepair();
    ASSERT_EQ(repair.has_value(), damaged);
    if (damaged) {
      ASSERT_EQ(setAsideFiles().size(), 1u);
      std::string kept = setAsideFiles()[0];
      EXPECT_EQ(kept.rfind("mybox.quarn.damaged-" + std::to_string(k.cut) + "-", 0), 0u) << kept;
      EXPECT_EQ(fileBytes(dir.file(kept)), Bytes(k.file.begin() + k.cut, k.file.end()));
      EXPECT_EQ(repair->offset, k.cut);
      EXPECT_EQ(repair->bytes, k.file.size() - k.cut);
      EXPECT_EQ(repair->keptIn, dir.file(kept));
      EXPECT_EQ(repair->tornLastFrame, k.torn);
      EXPECT_EQ(console.lines().size(), 2u);
    } else {
      EXPECT_TRUE(console.lines().empty());
      EXPECT_TRUE(setAsideFiles().empty());
    }
    // The next append starts where the good frames end.
    await(box->put("z", 26));
    EXPECT_EQ(box->keystore().get("z")->offset, static_cast<int64_t>(k.cut));
    console.clear();
    auto clean = reopen();
    EXPECT_TRUE(console.lines().empty()) << "a repaired box opens silently";
    EXPECT_EQ(clean->length(), k.keys.size() + 1);
  }
}

TEST_F(QuarnTest, EveryRepairKeepsItsCutBytesInAFileOfItsOwn) {
  auto clock = std::make_shared<FakeClock>(1'765'000'000'000);
  setClock(clock);
  Bytes a = encodeFrame(Frame("a", QuarnValue(1)));
  Bytes b = encodeFrame(Frame("b", QuarnValue(std::string(300, 'b'))));
  writeBytes(dataPath(), concat({a, Bytes(b.begin(), b.end() - 1)}));
  reopen();
  // The same offset in the same millisecond: the second copy still gets a name of its own.
  writeBytes(dataPath(), concat({a, hex("AA BB")}));
  reopen();
  clock->advance(Millis(5));
  writeBytes(dataPath(), concat({a, a, Bytes(b.begin(), b.begin() + 9)}));
  reopen();
  std::string at = std::to_string(a.size());
  EXPECT_EQ(setAsideFiles(), (std::vector<std::string>{
                                 "mybox.quarn.damaged-" + at + "-1765000000000",
                                 "mybox.quarn.damaged-" + at + "-1765000000000-2",
                                 "mybox.quarn.damaged-" + std::to_string(2 * a.size()) + "-1765000000005"}));
  EXPECT_EQ(fileBytes(dir.file(setAsideFiles()[0])), Bytes(b.begin(), b.end() - 1));
  EXPECT_EQ(fileBytes(dir.file(setAsideFiles()[1])), hex("AA BB"));
  EXPECT_EQ(fileBytes(dir.file(setAsideFiles()[2])), Bytes(b.begin(), b.begin() + 9));
  EXPECT_EQ(countLines("Recovering corrupted box."), 3);
  setClock(nullptr);
}

TEST_F(QuarnTest, ASetAsideCopyThatCannotBeWrittenNeverStopsTheOpen) {
  auto clock = std::make_shared<FakeClock>(1'765'000'000'000);
  setClock(clock);
  Bytes a = encodeFrame(Frame("a", QuarnValue(1)));
  std::string predicted = dir.file("mybox.quarn.damaged-" + std::to_string(a.size()) + "-1765000000000");
  struct Case {
    const char* name;
    std::function<void()> block;
    std::string reason;
  } cases[] = {
      {"a folder of its name", [&] { std::filesystem::create_directory(predicted); },
       "Cannot keep them in " + predicted + ": File exists"},
      {"a full disk",
       [&] { ops->failWhen([](const std::string& call, const std::string&) { return call == "pwrite"; }); },
       "Injected pwrite failure : No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (engine->isBoxOpen("mybox")) closeBox(engine->box("mybox"));
    std::filesystem::remove_all(predicted);
    writeBytes(dataPath(), concat({a, hex("01 02 03 04 05")}));
    c.block();
    console.clear();
    auto box = reopen();
    ops->heal();
    EXPECT_EQ(*box->get("a"), QuarnValue(1));
    EXPECT_EQ(std::filesystem::file_size(dataPath()), a.size()) << "cut all the same";
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Recovering corrupted box.",
                                        "Cut 5 damaged bytes at offset " + std::to_string(a.size()) +
                                            "; they could not be kept (" + c.reason + ")"}));
    ASSERT_TRUE(box->storage().tailRepair());
    EXPECT_EQ(box->storage().tailRepair()->keptIn, "");
    EXPECT_FALSE(std::filesystem::is_regular_file(predicted)) << "no partial copy is left";
    EXPECT_FALSE(std::filesystem::exists(dataPath() + ".damaged.tmp"));
    await(box->put("b", 2));
  }
  setClock(nullptr);
}

TEST_F(QuarnTest, BoxFilesAreCreatedForTheOwnerOnly) {
  Bytes a = encodeFrame(Frame("a", QuarnValue(1)));
  writeBytes(dataPath(), concat({a, hex("FF")}));
  std::filesystem::permissions(dataPath(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto box = reopen();
  auto mode = [&](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(dir.file("mybox.lock")), 0600u);
  ASSERT_EQ(setAsideFiles().size(), 1u);
  EXPECT_EQ(mode(dir.file(setAsideFiles()[0])), 0600u);
  std::filesystem::remove(dataPath());
  closeBox(box);
  box = reopen();  // creates the data file
  EXPECT_EQ(mode(dataPath()), 0600u);
  await(box->put("a", 1));
  await(box->put("a", 2));
  await(box->compact());  // the compacted copy replaces the data file
  EXPECT_EQ(mode(dataPath()), 0600u);
}

TEST_F(QuarnTest, AnUndecodableFrameWithAGoodChecksumFailsTheOpenAndCutsNothing) {
  // Frames under "a" with a good checksum: an unknown type id, and a text that is not UTF-8
  // (a text is checked at the open even though it is made only when first read).
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"0C 00 00 00 01 01 61 0D",
       "QuarnError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
      {"12 00 00 00 01 01 61 04 02 00 00 00 C3 28", "FormatException: Invalid UTF-8 byte (at offset 0)"},
  };
  Bytes good = encodeFrame(Frame("a", QuarnValue(1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Bytes bad = hex(c.body);
    uint32_t crc = Crc32::compute(bad.data(), 0, bad.size());
    for (int i = 0; i < 4; ++i) bad.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    Bytes file = concat({good, bad, good});
    writeBytes(dataPath(), file);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_EQ(messageOf(engine->openBox("MyBox")), c.error);
      runPendingWork();
      EXPECT_FALSE(engine->isBoxOpen("mybox"));
      EXPECT_EQ(fileBytes(dataPath()), file);
      EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.lock"))) << "the half-open box released its lock";
    }
  }
  EXPECT_EQ(countLines("Recovering corrupted box."), 0);
}

TEST_F(QuarnTest, ACompactionFileLeftBehindIsDroppedOrRestored) {
  Bytes data = encodeFrame(Frame("from", QuarnValue("data")));
  Bytes compacted = encodeFrame(Frame("from", QuarnValue("compacted")));
  struct Case {
    const char* name;
    bool hasData, hasCompacted;
    const char* expected;  // the value under "from", or "" for an empty box
    int restoringLines;
  } cases[] = {
      {"both present", true, true, "data", 0},
      {"only the compaction file", false, true, "compacted", 1},
      {"neither", false, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (engine->isBoxOpen("mybox")) closeBox(engine->box("mybox"));
    std::filesystem::remove(dataPath());
    if (c.hasData) writeBytes(dataPath(), data);
    if (c.hasCompacted) writeBytes(dir.file("mybox.quarnc"), compacted);
    console.clear();
    auto box = reopen();
    EXPECT_EQ(countLines("Restoring compacted file."), c.restoringLines);
    EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.quarnc")));
    EXPECT_TRUE(std::filesystem::exists(dataPath()));
    if (*c.expected) {
      EXPECT_EQ(*box->get("from"), QuarnValue(c.expected));
    } else {
      EXPECT_TRUE(box->isEmpty());
    }
  }
}

TEST_F(QuarnTest, ASecondOpenerFailsAtTheLockAndTouchesNothing) {
  auto box = open();
  await(box->put("k", 1));
  // A compaction of the first instance would be under way right now.
  writeBytes(dir.file("mybox.quarnc"), hex("01 02 03"));
  Bytes data = fileBytes(dataPath());

  QuarnImpl second;
  second.init(dir.path());
  try {
    test::await(second.openBox("MyBox"));
    ADD_FAILURE() << "opened twice";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again) << e.what();
  }
  runPendingWork();
  EXPECT_FALSE(second.isBoxOpen("mybox"));
  EXPECT_EQ(fileBytes(dir.file("mybox.quarnc")), hex("01 02 03"));
  EXPECT_EQ(fileBytes(dataPath()), data);
  EXPECT_TRUE(std::filesystem::exists(dir.file("mybox.lock")));

  // The first keeps its lock and its box.
  await(box->put("k", 2));
  EXPECT_THROW(test::await(second.openBox("mybox")), std::system_error);
  closeBox(box);
  EXPECT_FALSE(std::filesystem::exists(dir.file("mybox.lock")));
  auto now = test::await(second.openBox("mybox"));
  EXPECT_EQ(*now->get("k"), QuarnValue(2));
  test::await(now->close());
}

TEST_F(QuarnTest, TheLockFileIsRemovedBeforeTheLockIsReleased) {
  auto box = open();
  ops->calls.clear();
  closeBox(box);
  // The data handles and the lock file go while the lock is still held; its descriptor last.
  EXPECT_EQ(ops->calls,
            (std::vector<std::string>{"close ", "close ", "unlink " + dir.file("mybox.lock"), "close "}));
}

// A box far larger than one read block of the load, with replaced and deleted keys spread over
// the blocks and one value larger than a block: the reopened box holds the last write of every
// key and counts the same dead frames; a torn last frame loses only that write.
TEST_F(QuarnTest, ALoadOverManyBlocksKeepsTheLastWriteOfEveryKey) {
  auto box = open();
  std::map<std::string, std::string> model;
  auto text = [](int i, int round) {
    return std::string(200 + i % 97, static_cast<char>('a' + (i + round) % 26));
  };
  for (int i = 0; i < 6000; ++i) {
    std::string key = "k" + std::to_string(i);
    await(box->put(key, QuarnValue(text(i, 0))));
    model[key] = text(i, 0);
    if (i == 3000) {
      await(box->put("big", QuarnValue(std::string(300 * 1024, 'z'))));
      model["big"] = std::string(300 * 1024, 'z');
    }
    if (i % 13 == 5) {
      std::string earlier = "k" + std::to_string(i / 2);
      await(box->put(earlier, QuarnValue(text(i, 1))));
      model[earlier] = text(i, 1);
    }
    if (i % 29 == 7) {
      std::string earlier = "k" + std::to_string(i / 3);
      await(box->deleteKey(earlier));
      model.erase(earlier);
    }
  }
  ASSERT_FALSE(box->storage().compactionRunning());
  int64_t dead = box->keystore().deletedEntries();
  ASSERT_GT(dead, 400);
  await(box->put("k1", QuarnValue("last")));
  closeBox(box);
  ASSERT_GT(std::filesystem::file_size(dataPath()), 6u * 256 * 1024);

  auto check = [&](const std::shared_ptr<BoxImpl>& reopened) {
    ASSERT_EQ(reopened->length(), model.size());
    for (const auto& [key, value] : model) {
      auto got = reopened->get(key);
      ASSERT_EQ(got->asString(), value) << key;
    }
  };
  auto reopened = reopen();
  model["k1"] = "last";
  check(reopened);
  EXPECT_EQ(reopened->keystore().deletedEntries(), dead + 1);
  closeBox(reopened);

  std::filesystem::resize_file(dataPath(), std::filesystem::file_size(dataPath()) - 3);
  model["k1"] = text(1, 0);
  check(reopen());
  EXPECT_EQ(countLines("Recovering corrupted box."), 1);
}

// A load leaves texts and byte lists in its read blocks. A value read keeps its contents
// however the rest of its block fares; a block that most of its keys have left is let go
// at the next compaction (or at the open, when the file itself replaced most of it).
TEST_F(QuarnTest, ValuesLeftInLoadBlocksOutliveTheirBlocksNeighbours) {
  auto text = [](int i, char fill) { return std::to_string(i) + std::string(200, fill); };
  auto box = open();
  for (int i = 0; i < 3000; ++i) await(box->put("k" + std::to_string(i), QuarnValue(text(i, 'a'))));
  await(box->put("bytes", QuarnValue(QuarnValue::Bytes{0, 255, 7})));
  await(box->putAll({{"empty text", QuarnValue("")}, {"empty bytes", QuarnValue(QuarnValue::Bytes{})}}));
  closeBox(box);
  ASSERT_GT(std::filesystem::file_size(dataPath()), 2u * 256 * 1024) << "spans several read blocks";

  box = reopen();
  auto inBlock = [&](const std::string& key) { return box->keystore().get(key)->block() != nullptr; };
  ASSERT_TRUE(inBlock("k5"));
  auto held = box->get("k5");
  EXPECT_FALSE(inBlock("k5")) << "a value read is the frame's own";
  EXPECT_EQ(held.get(), box->get("k5").get());
  EXPECT_EQ(*box->get("bytes"), QuarnValue(QuarnValue::Bytes{0, 255, 7}));
  EXPECT_EQ(*box->get("empty text"), QuarnValue(""));
  EXPECT_EQ(*box->get("empty bytes"), QuarnValue(QuarnValue::Bytes{}));

  // Nine keys in ten replaced, k5 among them: every block keeps a tenth of its values.
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 != 0) await(box->put("k" + std::to_string(i), QuarnValue(text(i, 'b'))));
  }
  await(box->put("k1", QuarnValue(text(1, 'c'))));
  EXPECT_EQ(held->asString(), text(5, 'a')) << "a value handed out stays as it was";
  await(box->compact());
  for (int i = 0; i < 3000; i += 10) ASSERT_FALSE(inBlock("k" + std::to_string(i))) << i;
  auto check = [&](const std::shared_ptr<BoxImpl>& b) {
    for (int i = 0; i < 3000; ++i) {
      char fill = i == 1 ? 'c' : i % 10 == 0 ? 'a' : 'b';
      ASSERT_EQ(b->get("k" + std::to_string(i))->asString(), text(i, fill)) << i;
    }
    EXPECT_EQ(*b->get("bytes"), QuarnValue(QuarnValue::Bytes{0, 255, 7}));
  };
  check(box);
  EXPECT_EQ(held->asString(), text(5, 'a'));

  closeBox(box);
  EXPECT_EQ(held->asString(), text(5, 'a')) << "and still after the box is closed";
  box = reopen();
  check(box);
  closeBox(box);

  // A file that replaced nine keys in ten itself (no compaction since): the open lets the
  // old blocks go and keeps the new ones.
  Bytes file;
  auto add = [&](int i, char fill) {
    Bytes frame = encodeFrame(Frame("k" + std::to_string(i), QuarnValue(text(i, fill))));
    file.insert(file.end(), frame.begin(), frame.end());
  };
  for (int i = 0; i < 3000; ++i) add(i, 'a');
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 != 0) add(i, 'b');
  }
  writeBytes(dataPath(), file);
  box = reopen();
  ASSERT_EQ(box->keystore().deletedEntries(), 2700);
  EXPECT_FALSE(inBlock("k0")) << "its block was mostly replaced later in the file";
  EXPECT_TRUE(inBlock("k1"));
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(box->get("k" + std::to_string(i))->asString(), text(i, i % 10 == 0 ? 'a' : 'b')) << i;
}

// A load makes its frames in slabs of hundreds. A slab most of whose frames were replaced
// lets its live frames go at the next compaction (or at the open, when the file itself
// replaced them), but for a frame still held elsewhere, whose address is kept.
TEST_F(QuarnTest, LoadedFramesLeaveASlabThatMostOfItsKeysHaveLeft) {
  auto key = [](int i) { return "k" + std::to_string(i); };
  auto box = open();
  for (int i = 0; i < 3000; ++i) await(box->put(key(i), QuarnValue(i)));
  await(box->put("text", QuarnValue("in a load block")));
  closeBox(box);

  box = reopen();
  auto slabOf = [&](int i) { return FrameSlab::of(*box->keystore().get(key(i))); };
  std::set<FrameSlab*> slabs;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_NE(slabOf(i), nullptr) << i;
    slabs.insert(slabOf(i));
  }
  ASSERT_GT(slabs.size(), 2u) << "several slabs";
  auto held = box->get(key(10));
  const QuarnValue* heldAt = held.get();

  // Nine keys in ten replaced: every slab keeps a tenth of its frames.
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 != 0) await(box->put(key(i), QuarnValue(-i)));
  }
  // The puts compacted the box on their own: a compaction that has just ended may still hold
  // its list of frames when the next begins, so the one measured comes after a write.
  await(box->compact());
  await(box->put(key(1), QuarnValue(-1)));
  await(box->compact());
  for (int i = 0; i < 3000; i += 10) {
    if (i != 10) {
      ASSERT_EQ(slabOf(i), nullptr) << i;
    }
  }
  EXPECT_NE(slabOf(10), nullptr) << "a value handed out keeps its frame in place";
  EXPECT_EQ(box->get(key(10)).get(), heldAt);
  auto check = [&](const std::shared_ptr<BoxImpl>& b) {
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(b->get(key(i))->asInt(), i % 10 == 0 ? i : -i) << i;
    EXPECT_EQ(b->get("text")->asString(), "in a load block");
  };
  check(box);
  held.reset();
  await(box->put(key(1), QuarnValue(-1)));
  await(box->compact());
  EXPECT_EQ(slabOf(10), nullptr);
  check(box);
  closeBox(box);

  // A file that replaced nine keys in ten itself: the open moves the survivors out of the
  // old slabs and keeps the new ones.
  Bytes file;
  for (int i = 0; i < 3000; ++i) {
    Bytes frame = encodeFrame(Frame(key(i), QuarnValue(i)));
    file.insert(file.end(), frame.begin(), frame.end());
  }
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 == 0) continue;
    Bytes frame = encodeFrame(Frame(key(i), QuarnValue(-i)));
    file.insert(file.end(), frame.begin(), frame.end());
  }
  writeBytes(dataPath(), file);
  box = reopen();
  ASSERT_EQ(box->keystore().deletedEntries(), 2700);
  EXPECT_EQ(slabOf(0), nullptr);
  EXPECT_NE(slabOf(1), nullptr);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(box->get(key(i))->asInt(), i % 10 == 0 ? i : -i) << i;
}

// A large file is read and checked a few blocks ahead of its decoding: damage, a frame that
// cannot be decoded and a frame larger than a block are found wherever they lie, in the first
// blocks or far behind them, and the open does as it would for a small file.
TEST_F(QuarnTest, ALoadReadAheadMeetsDamageAndBadFramesWhereverTheyLie) {
  // About 4.5 MB: 18,000 frames of 250 bytes or so, one of 600 KB among them.
  std::vector<Bytes> frames;
  std::vector<std::size_t> at;  // offset of each frame
  std::size_t bytes = 0;
  for (int i = 0; i < 18000; ++i) {
    std::string value = i == 9000 ? std::string(600 * 1024, 'z') : std::string(230 + i % 41, 'a' + i % 26);
    frames.push_back(encodeFrame(Frame("k" + std::to_string(i), QuarnValue(value))));
    at.push_back(bytes);
    bytes += frames.back().size();
  }
  auto fileOf = [&] {
    Bytes file;
    file.reserve(bytes);
    for (const Bytes& f : frames) file.insert(file.end(), f.begin(), f.end());
    return file;
  };
  const Bytes intact = fileOf();
  Bytes undecodable = hex("0C 00 00 00 01 01 61 0D");
  const uint32_t crc = Crc32::compute(undecodable.data(), 0, undecodable.size());
  for (int i = 0; i < 4; ++i) undecodable.push_back(static_cast<uint8_t>(crc >> (8 * i)));

  struct Case {
    const char* name;
    int frame;  // the frame changed
    enum { FlipByte, Undecodable, CutEnd } change;
  } cases[] = {
      {"a flipped byte in the first block", 100, Case::FlipByte},
      {"a flipped byte two blocks on", 2500, Case::FlipByte},
      {"a flipped byte in the large frame", 9000, Case::FlipByte},
      {"a flipped byte right after the large frame", 9001, Case::FlipByte},
      {"a flipped byte near the end", 17990, Case::FlipByte},
      {"an undecodable frame far on", 15000, Case::Undecodable},
      {"the last frame cut short", 17999, Case::CutEnd},
      {"intact", -1, Case::FlipByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = intact;
    if (c.frame >= 0 && c.change == Case::FlipByte) file[at[c.frame] + 20] ^= 0x10;
    if (c.change == Case::Undecodable) {
      file.erase(file.begin() + at[c.frame], file.begin() + at[c.frame] + frames[c.frame].size());
      file.insert(file.begin() + at[c.frame], undecodable.begin(), undecodable.end());
    }
    if (c.change == Case::CutEnd) file.resize(file.size() - 5);
    for (const auto& name : setAsideFiles()) std::filesystem::remove(dir.file(name));
    writeBytes(dataPath(), file);
    if (c.change == Case::Undecodable) {
      EXPECT_EQ(messageOf(engine->openBox("MyBox")),
                "QuarnError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?");
      runPendingWork();
      EXPECT_FALSE(engine->isBoxOpen("mybox"));
      EXPECT_EQ(fileBytes(dataPath()), file) << "nothing cut";
      continue;
    }
    auto box = reopen();
    const std::size_t kept = c.frame >= 0 ? static_cast<std::size_t>(c.frame) : frames.size();
    ASSERT_EQ(box->length(), kept);
    for (std::size_t i = 0; i < kept; i += 97) {
      ASSERT_EQ(box->get("k" + std::to_string(i))->asString().size(), i == 9000 ? 600u * 1024 : 230 + i % 41);
    }
    EXPECT_EQ(std::filesystem::file_size(dataPath()), c.frame >= 0 ? at[c.frame] : bytes);
    const auto& repair = box->storage().tailRepair();
    ASSERT_EQ(repair.has_value(), c.frame >= 0);
    if (repair) {
      EXPECT_EQ(repair->tornLastFrame, c.change == Case::CutEnd);
    }
    closeBox(box);
  }
}
