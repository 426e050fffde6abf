/*
 * Checks a store of named JSON containers, each kept as <name>.gs with a copy in <name>.bak. Reads
 * and writes work on memory, and a write that changes something schedules one flush that rewrites
 * both files when the loop next runs. A test therefore opens a container, writes, calls
 * runPendingWork and only then looks at the files. flushCount tells whether a rewrite took place,
 * and a second store over the same folder plays a restart. The recovery table covers opening over
 * damaged files.
 */
#include "platform/kvstore/kv_store.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "support/console_capture.h"
#include "support/developer_log.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"

using namespace till;
using Json = KvContainer::Json;

namespace {

using till::test::developerLines;

// The folder and the console capture are members, so they outlive each store that a test makes as
// a local.
class KvStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { developerLines().clear(); }
  // Lets work still queued on the loop run now, while the folder exists, and not in the middle of
  // the next test.
  void TearDown() override { runPendingWork(); }

  std::unique_ptr<KvStore> newStore() {
    // The store is given a function that returns the folder, not the path itself. The function
    // holds `this`, so a store must not outlive its fixture.
    return std::make_unique<KvStore>([this] { return dir.path(); });
  }
  // open() finishes on the loop, so it is awaited before the container is used. The reference
  // belongs to the store and ends with it.
  KvContainer& openIn(KvStore& store, const std::string& name) {
    test::await(store.open(name));
    return store.container(name);
  }
  std::string mainFile(const std::string& name = "box") { return test::readFile(dir.file(name + ".gs")); }
  std::string backupFile(const std::string& name = "box") { return test::readFile(dir.file(name + ".bak")); }
  bool exists(const std::string& file) { return std::filesystem::exists(dir.file(file)); }

  test::TempDir dir;
  test::ConsoleCapture console;
};

TEST_F(KvStoreTest, OpeningAMissingContainerCreatesBothFilesAsAnEmptyObjectReadableByTheUserOnly) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  EXPECT_TRUE(c.isOpen());
  EXPECT_EQ(mainFile(), "{}");
  EXPECT_EQ(backupFile(), "{}");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("box.gs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A key that is not there is no error: read gives null and readText gives nothing.
  EXPECT_TRUE(c.read("anything").is_null());
  EXPECT_EQ(c.readText("anything"), std::nullopt);
}

TEST_F(KvStoreTest, WritingTheValuesHeldAgainRewritesNothing) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  c.write("userId", "42");
  c.write("profilePic", nullptr);
  // Flushes the first writes, so that the count taken next can only grow through the repeated
  // ones.
  runPendingWork();
  const auto before = c.flushCount();
  c.write("userId", "42");
  c.write("profilePic", nullptr);
  // Equal values do not even schedule a flush. A null already held counts as equal too.
  EXPECT_FALSE(c.flushScheduled());
  runPendingWork();
  EXPECT_EQ(c.flushCount(), before);
  // A key not held yet is written, a null one too; so is a changed value.
  c.write("posScreenLogo", nullptr);
  // Two changes in one turn share one flush, hence before + 1 below.
  c.write("userId", "43");
  runPendingWork();
  EXPECT_EQ(c.flushCount(), before + 1);
  EXPECT_EQ(mainFile(), R"({"userId":"43","profilePic":null,"posScreenLogo":null})");
}

TEST_F(KvStoreTest, WritesOfOneTurnShareOneRewriteInFirstWriteOrder) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  auto before = c.flushCount();
  c.write("posConnectStatus", true);
  c.write("userId", "42");
  c.write("userData", Json{{"id", 42}, {"roles", Json::array({"cashier"})}, {"ratio", 2.0}});
  c.write("userId", "43");  // keeps its place
  c.write("profilePic", nullptr);
  // This value is a text that happens to look like JSON. It must be stored as a text, with its
  // quotes escaped, and not turned into an object.
  c.write("theme_colors_storage", R"({"primary":"#1E88E5"})");
  // Memory changes at once; the file waits for the end of the turn.
  EXPECT_EQ(c.readText("userId"), "43");
  // Still the empty object written on opening: nothing reaches the disk before the loop runs.
  EXPECT_EQ(mainFile(), "{}");
  EXPECT_TRUE(c.flushScheduled());
  runPendingWork();
  EXPECT_EQ(c.flushCount(), before + 1);
  // userId stands second, where it was first written, but with the later value 43.
  const std::string expected =
      R"({"posConnectStatus":true,"userId":"43","userData":{"id":42,"roles":["cashier"],"ratio":2.0},)"
      R"("profilePic":null,"theme_colors_storage":"{\"primary\":\"#1E88E5\"}"})";
  EXPECT_EQ(mainFile(), expected);
  EXPECT_EQ(backupFile(), expected);
}

TEST_F(KvStoreTest, EraseEmptiesTheContainerAndTheOrderStartsAfresh) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  c.write("a", 1);
  c.write("b", 2);
  runPendingWork();
  // Erasing works like a write: memory is empty at once and the files follow when the loop runs.
  c.erase();
  EXPECT_TRUE(c.read("a").is_null());
  runPendingWork();
  EXPECT_EQ(mainFile(), "{}");
  EXPECT_EQ(backupFile(), "{}");
  // Written in the opposite order to before. If erase left the old places behind, "a" would come
  // first again.
  c.write("b", 3);
  c.write("a", 4);
  runPendingWork();
  EXPECT_EQ(mainFile(), R"({"b":3,"a":4})");
}

TEST_F(KvStoreTest, AShorterTextCutsTheOldFileToItsLength) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  // Makes the file over 500 bytes long. A rewrite that kept the old length would leave x's after
  // the closing brace, and the file would no longer parse.
  c.write("long", std::string(500, 'x'));
  runPendingWork();
  c.write("long", "y");
  runPendingWork();
  EXPECT_EQ(mainFile(), R"({"long":"y"})");
}

TEST_F(KvStoreTest, ValuesSurviveARestartWithTheirKindsAndOrder) {
  {
    // This store lives in its own block and is gone before the second one opens, so the values
    // below can only come from the file.
    auto store = newStore();
    KvContainer& c = openIn(*store, "box");
    c.write("text", "₹ 12,50");
    c.write("flag", false);
    c.write("map", Json{{"z", "1"}, {"a", "2"}});
    c.write("real", 2.5);
    runPendingWork();
  }
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  EXPECT_EQ(c.readText("text"), "₹ 12,50");
  // A stored false must come back as false and not look like a missing key.
  EXPECT_EQ(c.readBool("flag"), false);
  EXPECT_EQ(c.read("map").dump(), R"({"z":"1","a":"2"})");
  EXPECT_EQ(c.read("real").get<double>(), 2.5);
  EXPECT_EQ(c.flushCount(), 0u);  // a good file is not rewritten on opening
  EXPECT_EQ(
      mainFile(),
      "{\"text\":\"\xE2\x82\xB9 12,50\",\"flag\":false,\"map\":{\"z\":\"1\",\"a\":\"2\"},\"real\":2.5}");
}

TEST_F(KvStoreTest, TypedReadsRefuseAValueOfAnotherKind) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  // A text that reads "true" is not converted to a bool, nor the number 42 to a text.
  c.write("isLogin", "true");
  c.write("userId", 42);
  EXPECT_THROW(c.readBool("isLogin"), KvTypeError);
  EXPECT_THROW(c.readText("userId"), KvTypeError);
  try {
    c.readBool("isLogin");
  } catch (const KvTypeError& e) {
    // The message names the setting, the container and both kinds, but not the value held.
    EXPECT_STREQ(e.what(), R"(The setting "isLogin" of "box" holds a text, not a bool)");
  }
}

TEST_F(KvStoreTest, OneContainerObjectPerNameAndReadsBeforeOpeningFail) {
  auto store = newStore();
  // container() hands out the object before it is open, so callers may keep the reference early.
  // Until open() has finished, its reads and writes throw.
  KvContainer& early = store->container("box");
  EXPECT_THROW(early.read("x"), std::logic_error);
  EXPECT_THROW(early.write("x", 1), std::logic_error);
  KvContainer& opened = openIn(*store, "box");
  EXPECT_EQ(&early, &opened);
  // Not flushed yet when open is called again. Loading the file a second time could put the empty
  // object back over it.
  opened.write("x", 1);
  test::await(store->open("box"));  // a second open does not reread the file
  EXPECT_EQ(opened.read("x"), 1);
}

// One row of the table: what stands on disk before opening, and what the container, the files and
// the log must show afterwards.
struct RecoveryCase {
  const char* name;
  std::optional<std::string> main;    // nothing: a folder stands in its place
  std::optional<std::string> backup;  // nothing: no backup file
  std::string contents;               // what the container then holds, as JSON
  // Whether opening flushes once to repair the files. If not, the main file must still hold the
  // text it started with.
  bool rewritten;
  // The lines expected in order, without those that begin "Set aside ", which the test filters
  // out.
  std::vector<std::string> log;
  std::vector<std::string> setAside;  // the files renamed to "<file>.damaged-<ms>"
  bool lost;                          // neither file could be kept
};

class KvRecoveryTest : public KvStoreTest, public ::testing::WithParamInterface<RecoveryCase> {};

// The owner's check: "isLogin" must be a bool.
bool isLoginIsABool(const Json& contents) {
  auto it = contents.find("isLogin");
  // A missing or null value passes. Only a value of the wrong kind counts against a file, so an
  // empty container is fine.
  return it == contents.end() || it->is_boolean() || it->is_null();
}

TEST_P(KvRecoveryTest, OpensWithWhatCanBeKeptAndSetsTheDamagedFilesAside) {
  const RecoveryCase& rc = GetParam();
  if (rc.main) {
    test::writeFile(dir.file("box.gs"), *rc.main);
  } else {
    // A folder with something in it can be neither removed as an empty one nor replaced by
    // renaming a file over it. It has to be moved aside whole.
    std::filesystem::create_directory(dir.file("box.gs"));
    test::writeFile(dir.file("box.gs/inside"), "x");
  }
  if (rc.backup) test::writeFile(dir.file("box.bak"), *rc.backup);
  // The clock is fixed so that the names ending in ".damaged-1765000000123" can be foretold.
  auto clock = std::make_shared<FakeClock>(1'765'000'000'123);
  setClock(clock);
  auto store = newStore();
  // The owner's check is passed in on opening, because it takes part in choosing between the main
  // file and the backup.
  test::await(store->open("box", isLoginIsABool));
  KvContainer& c = store->container("box");
  setClock(nullptr);
  Json all = Json::object();
  // Reads the container and not the file. These are the keys the rows use; taking them in this
  // order gives text that can be compared with the row.
  for (const char* key : {"userId", "isLogin", "old"}) {
    if (!c.read(key).is_null()) all[key] = c.read(key);
  }
  EXPECT_EQ(all.dump(), rc.contents);
  EXPECT_EQ(c.flushCount(), rc.rewritten ? 1u : 0u);
  if (rc.rewritten) {
    EXPECT_EQ(mainFile(), rc.contents);
    EXPECT_EQ(backupFile(), rc.contents);
  } else {
    // The row's main text is present here: the row with a folder in its place is a rewritten one.
    EXPECT_EQ(mainFile(), *rc.main);
  }
  std::vector<std::string> aside;
  for (const char* file : {"box.gs", "box.bak"}) {
    if (exists(std::string(file) + ".damaged-1765000000123")) aside.emplace_back(file);
  }
  EXPECT_EQ(aside, rc.setAside);
  if (!rc.setAside.empty() && rc.setAside[0] == "box.gs") {
    // Kept as it was, to be looked at or restored by hand.
    if (rc.main) {
      EXPECT_EQ(test::readFile(dir.file("box.gs.damaged-1765000000123")), *rc.main);
    } else {
      EXPECT_TRUE(exists("box.gs.damaged-1765000000123/inside"));
    }
  }
  std::vector<std::string> log;
  for (const auto& l : developerLines()) {
    if (l.rfind("Set aside ", 0) != 0) log.push_back(l);
  }
  EXPECT_EQ(log, rc.log);
  EXPECT_EQ(c.takeLostOnOpen(), rc.lost);
  // Taking the flag clears it, so the owner can warn the user once and not again.
  EXPECT_FALSE(c.takeLostOnOpen()) << "told once";
}

const std::string kGood = R"({"userId":"7","isLogin":true})";
// Cut off inside a key, as a half-written file would be, so it does not parse.
const std::string kCorrupt = R"({"userId":"7","isLo)";
// Valid JSON that only the owner's check objects to. Its user id 8 shows which file was used.
const std::string kWrongTypes = R"({"userId":"8","isLogin":"yes"})";
const std::string kRecovering = "Corrupted box, recovering backup file";
const std::string kLost = "Can not recover Corrupted box";

// The main file wins if it parses as an object and passes the check, then a backup that does both.
// An unreadable main without a usable backup gives an empty container, marked as lost. A main that
// only fails the check is kept when no better backup exists. An empty file is not set aside, as it
// has nothing to save. The second log line comes only when the backup has contents that cannot be
// used; an empty or missing one gives just the first.
INSTANTIATE_TEST_SUITE_P(
    Table, KvRecoveryTest,
    ::testing::Values(
        RecoveryCase{"GoodMain", kGood, R"({"old":1})", kGood, false, {}, {}, false},
        RecoveryCase{"EmptyMainGoodBackup", "", kGood, kGood, true, {kRecovering}, {}, false},
        RecoveryCase{"EmptyMainMissingBackup", "", std::nullopt, "{}", true, {kRecovering}, {}, true},
        RecoveryCase{
            "CorruptMainValidBackup", kCorrupt, kGood, kGood, true, {kRecovering}, {"box.gs"}, false},
        RecoveryCase{"CorruptMainEmptyBackup", kCorrupt, "", "{}", true, {kRecovering}, {"box.gs"}, true},
        RecoveryCase{
            "CorruptMainMissingBackup", kCorrupt, std::nullopt, "{}", true, {kRecovering}, {"box.gs"}, true},
        RecoveryCase{"CorruptMainCorruptBackup",
                     kCorrupt,
                     "{nope",
                     "{}",
                     true,
                     {kRecovering, kLost},
                     {"box.gs", "box.bak"},
                     true},
        RecoveryCase{
            "WrongTypesMainGoodBackup", kWrongTypes, kGood, kGood, true, {kRecovering}, {"box.gs"}, false},
        // Without a better backup a file of the wrong kinds stays: its readers then fail.
        RecoveryCase{"WrongTypesMainCorruptBackup",
                     kWrongTypes,
                     kCorrupt,
                     R"({"userId":"8","isLogin":"yes"})",
                     false,
                     {},
                     {},
                     false},
        RecoveryCase{"WrongTypesBoth",
                     kWrongTypes,
                     kWrongTypes,
                     R"({"userId":"8","isLogin":"yes"})",
                     false,
                     {},
                     {},
                     false},
        RecoveryCase{"WrongTypesMainMissingBackup",
                     kWrongTypes,
                     std::nullopt,
                     R"({"userId":"8","isLogin":"yes"})",
                     false,
                     {},
                     {},
                     false},
        RecoveryCase{
            "FolderAsMainGoodBackup", std::nullopt, kGood, kGood, true, {kRecovering}, {"box.gs"}, false},
        RecoveryCase{"MainNotAnObject", "[1,2]", kGood, kGood, true, {kRecovering}, {"box.gs"}, false},
        RecoveryCase{"BackupNotAnObject",
                     kCorrupt,
                     "\"text\"",
                     "{}",
                     true,
                     {kRecovering, kLost},
                     {"box.gs", "box.bak"},
                     true},
        RecoveryCase{"MainNestedTooDeeply",
                     std::string(600, '[') + std::string(600, ']'),
                     kGood,
                     kGood,
                     true,
                     {kRecovering},
                     {"box.gs"},
                     false},
        RecoveryCase{"MainWithBadUtf8",
                     "{\"userId\":\"\xFF\"}",
                     kGood,
                     kGood,
                     true,
                     {kRecovering},
                     {"box.gs"},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KvStoreTest, FlushPendingWritesAtOnceAndTheIdleThenHasNothingToDo) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  c.write("currentTheme", "dark");
  // For callers that cannot wait for the loop. It also cancels the scheduled flush, so the same
  // text is not written twice.
  store->flushPending();
  EXPECT_EQ(mainFile(), R"({"currentTheme":"dark"})");
  EXPECT_FALSE(c.flushScheduled());
  auto count = c.flushCount();
  runPendingWork();
  EXPECT_EQ(c.flushCount(), count);
}

TEST_F(KvStoreTest, DroppingTheStoreWritesWhatIsPending) {
  {
    auto store = newStore();
    KvContainer& c = openIn(*store, "box");
    c.write("printFormat", "Letter");
  }
  // The loop has not run since the write, so this text can only come from the store's destruction.
  EXPECT_EQ(mainFile(), R"({"printFormat":"Letter"})");
  runPendingWork();  // no idle left behind on a dead container
}

// A full disk or a file-size limit: the files keep their last good text, the owner is told
// once with the reason, and the next change tries again.
TEST_F(KvStoreTest, AFailedFlushKeepsTheFilesWholeIsToldOnceAndRetriedAtTheNextChange) {
  auto store = newStore();
  std::vector<std::string> told;
  store->setFlushFailureHandler([&](const std::string& reason) { told.push_back(reason); });
  KvContainer& c = openIn(*store, "box");
  c.write("userId", "5");
  runPendingWork();
  ASSERT_EQ(mainFile(), R"({"userId":"5"})");

  test::FileSizeLimit limit;
  // The good text {"userId":"5"} is 14 bytes and fits under the limit; the next one does not. The
  // macro is needed because a fatal failure inside set() would not end this test by itself.
  ASSERT_NO_FATAL_FAILURE(limit.set(16));  // a write past 16 bytes fails with EFBIG
  c.write("userData", Json{{"first_name", "Alexandra"}});
  runPendingWork();
  // A second failed flush in a row. It must not be told again, so the count below stays at 1.
  c.write("profilePic", "");
  runPendingWork();
  // Lifted before the checks, so only the two flushes run under the limit.
  limit.lift();

  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(std::strerror(EFBIG)), std::string::npos) << told[0];
  EXPECT_EQ(mainFile(), R"({"userId":"5"})");
  EXPECT_EQ(backupFile(), R"({"userId":"5"})");
  // The failed writes must also clear away their temporary files, or each attempt on a full disk
  // would leave one more.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

  // Only this key is new, but memory kept the two changes that failed to reach the disk, and the
  // flush writes the whole container.
  c.write("counterStatus", true);
  runPendingWork();
  const std::string all =
      R"({"userId":"5","userData":{"first_name":"Alexandra"},"profilePic":"","counterStatus":true})";
  EXPECT_EQ(mainFile(), all);
  EXPECT_EQ(backupFile(), all);
  // A later failure is told again.
  std::filesystem::remove(dir.file("box.bak"));
  // A folder in place of the backup makes the next flush fail for another reason. The good flush
  // in between ended the first run of failures, so this one is told.
  std::filesystem::create_directory(dir.file("box.bak"));
  c.write("x", 1);
  runPendingWork();
  EXPECT_EQ(told.size(), 2u);
}

// A run killed between making a temporary file and renaming it leaves "<file>.tmp-XXXXXX":
// the next opening of that container removes exactly those.
TEST_F(KvStoreTest, TemporaryFilesLeftByAStoppedRunGoAtTheNextOpening) {
  test::writeFile(dir.file("box.gs"), R"({"userId":"5"})");
  test::writeFile(dir.file("box.bak"), R"({"userId":"5"})");
  // What counts is the container's file name, ".tmp-" and exactly six characters, whatever they
  // are: six dots match too.
  const std::vector<std::string> leftovers = {"box.gs.tmp-a1B2c3", "box.bak.tmp-ZZZZZZ", "box.gs.tmp-......"};
  // Near misses: another container's file, endings of eight and five characters, a file set aside
  // as damaged, and a name that merely contains "box.gs".
  const std::vector<std::string> others = {"other.gs.tmp-a1B2c3", "box.gs.tmp-toolong7", "box.gs.tmp-short",
                                           "box.gs.damaged-1765000000123", "xbox.gs.tmp-a1B2c3"};
  for (const auto& f : leftovers) test::writeFile(dir.file(f), "{\"user");
  for (const auto& f : others) test::writeFile(dir.file(f), "kept");
  // "folder" has six characters, so the name fits and only its being a directory saves it.
  std::filesystem::create_directory(dir.file("box.gs.tmp-folder"));
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  EXPECT_EQ(c.readText("userId"), "5");
  for (const auto& f : leftovers) EXPECT_FALSE(exists(f)) << f;
  for (const auto& f : others) EXPECT_EQ(test::readFile(dir.file(f)), "kept") << f;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("box.gs.tmp-folder")))
      << "only files are the till's own";
  // A flush makes temporary files of its own, so this checks that the clearing does not get in its
  // way.
  c.write("userId", "6");
  runPendingWork();
  EXPECT_EQ(mainFile(), R"({"userId":"6"})");
  EXPECT_EQ(backupFile(), R"({"userId":"6"})");
}

TEST_F(KvStoreTest, ExistingFilesAreMadeReadableByTheUserOnly) {
  test::writeFile(dir.file("box.gs"), kGood);
  test::writeFile(dir.file("box.bak"), kGood);
  ::chmod(dir.file("box.gs").c_str(), 0644);
  ::chmod(dir.file("box.bak").c_str(), 0666);
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  struct stat st {};
  // Opening alone tightens the main file, before anything is written. The backup is checked only
  // after the write below has replaced both.
  ASSERT_EQ(::stat(dir.file("box.gs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  c.write("userId", "9");
  runPendingWork();
  for (const char* file : {"box.gs", "box.bak"}) {
    ASSERT_EQ(::stat(dir.file(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

TEST_F(KvStoreTest, ContainersAreSeparateFiles) {
  auto store = newStore();
  // Both containers come from one store and have writes waiting in the same turn, so mixed-up
  // files would show.
  KvContainer& s = openIn(*store, "customerStorage");
  KvContainer& d = openIn(*store, "configurationStorage");
  s.write("userId", "1");
  d.write("currentTheme", "light");
  runPendingWork();
  // Erasing one container must leave the other's file and values alone.
  s.erase();
  runPendingWork();
  EXPECT_EQ(mainFile("customerStorage"), "{}");
  EXPECT_EQ(mainFile("configurationStorage"), R"({"currentTheme":"light"})");
}

}  // namespace
