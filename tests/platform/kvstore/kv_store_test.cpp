#include "platform/kvstore/kv_store.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/loop.h"
#include "platform/console.h"
#include "support/developer_log.h"
#include "support/test_env.h"

using namespace till;
using Json = KvContainer::Json;

namespace {

using till::test::developerLines;

class KvStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    developerLines().clear();
    previous = setConsoleSink([this](std::string_view l) { console.emplace_back(l); });
  }
  void TearDown() override {
    runPendingWork();
    setConsoleSink(previous);
  }

  std::unique_ptr<KvStore> newStore() {
    return std::make_unique<KvStore>([this] { return dir.path(); });
  }
  KvContainer& openIn(KvStore& store, const std::string& name) {
    test::await(store.open(name));
    return store.container(name);
  }
  std::string mainFile(const std::string& name = "box") { return test::readFile(dir.file(name + ".gs")); }
  std::string backupFile(const std::string& name = "box") { return test::readFile(dir.file(name + ".bak")); }
  bool exists(const std::string& file) { return std::filesystem::exists(dir.file(file)); }

  test::TempDir dir;
  std::vector<std::string> console;
  ConsoleSink previous;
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
  EXPECT_TRUE(c.read("anything").is_null());
  EXPECT_EQ(c.readText("anything"), std::nullopt);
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
  c.write("theme_colors_storage", R"({"primary":"#1E88E5"})");
  // Memory changes at once; the file waits for the end of the turn.
  EXPECT_EQ(c.readText("userId"), "43");
  EXPECT_EQ(mainFile(), "{}");
  EXPECT_TRUE(c.flushScheduled());
  runPendingWork();
  EXPECT_EQ(c.flushCount(), before + 1);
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
  c.erase();
  EXPECT_TRUE(c.read("a").is_null());
  runPendingWork();
  EXPECT_EQ(mainFile(), "{}");
  EXPECT_EQ(backupFile(), "{}");
  c.write("b", 3);
  c.write("a", 4);
  runPendingWork();
  EXPECT_EQ(mainFile(), R"({"b":3,"a":4})");
}

TEST_F(KvStoreTest, AShorterTextCutsTheOldFileToItsLength) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  c.write("long", std::string(500, 'x'));
  runPendingWork();
  c.write("long", "y");
  runPendingWork();
  EXPECT_EQ(mainFile(), R"({"long":"y"})");
}

TEST_F(KvStoreTest, ValuesSurviveARestartWithTheirKindsAndOrder) {
  {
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
  c.write("isLogin", "true");
  c.write("userId", 42);
  EXPECT_THROW(c.readBool("isLogin"), KvTypeError);
  EXPECT_THROW(c.readText("userId"), KvTypeError);
  try {
    c.readBool("isLogin");
  } catch (const KvTypeError& e) {
    EXPECT_STREQ(e.what(), R"(The setting "isLogin" of "box" holds a text, not a bool)");
  }
}

TEST_F(KvStoreTest, OneContainerObjectPerNameAndReadsBeforeOpeningFail) {
  auto store = newStore();
  KvContainer& early = store->container("box");
  EXPECT_THROW(early.read("x"), std::logic_error);
  EXPECT_THROW(early.write("x", 1), std::logic_error);
  KvContainer& opened = openIn(*store, "box");
  EXPECT_EQ(&early, &opened);
  opened.write("x", 1);
  test::await(store->open("box"));  // a second open does not reread the file
  EXPECT_EQ(opened.read("x"), 1);
}

struct RecoveryCase {
  const char* name;
  std::string main;
  std::optional<std::string> backup;  // nothing: no backup file
  std::string contents;               // what the container then holds, as JSON
  bool rewritten;
  std::vector<std::string> log;
};

class KvRecoveryTest : public KvStoreTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(KvRecoveryTest, OpensWithTheRightContentsAndRewritesTheMainFile) {
  const RecoveryCase& rc = GetParam();
  test::writeFile(dir.file("box.gs"), rc.main);
  if (rc.backup) test::writeFile(dir.file("box.bak"), *rc.backup);
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  Json all = Json::object();
  for (const char* key : {"userId", "isLogin", "old"}) {
    if (!c.read(key).is_null()) all[key] = c.read(key);
  }
  EXPECT_EQ(all.dump(), rc.contents);
  EXPECT_EQ(c.flushCount(), rc.rewritten ? 1u : 0u);
  EXPECT_EQ(mainFile(), rc.rewritten ? rc.contents : rc.main);
  if (rc.rewritten) {
    EXPECT_EQ(backupFile(), rc.contents);
  }
  EXPECT_EQ(developerLines(), rc.log);
}

const std::string kGood = R"({"userId":"7","isLogin":true})";
const std::string kCorrupt = R"({"userId":"7","isLo)";
const std::string kRecovering = "Corrupted box, recovering backup file";
const std::string kLost = "Can not recover Corrupted box";

INSTANTIATE_TEST_SUITE_P(
    Table, KvRecoveryTest,
    ::testing::Values(
        RecoveryCase{"GoodMain", kGood, R"({"old":1})", kGood, false, {}},
        RecoveryCase{"EmptyMain", "", R"({"old":1})", "{}", true, {}},
        RecoveryCase{"CorruptMainValidBackup", kCorrupt, kGood, kGood, true, {kRecovering}},
        RecoveryCase{"CorruptMainEmptyBackup", kCorrupt, "", "{}", true, {kRecovering}},
        RecoveryCase{"CorruptMainMissingBackup", kCorrupt, std::nullopt, "{}", true, {kRecovering}},
        RecoveryCase{"CorruptMainCorruptBackup", kCorrupt, "{nope", "{}", true, {kRecovering, kLost}},
        RecoveryCase{"MainNotAnObject", "[1,2]", kGood, kGood, true, {kRecovering}},
        RecoveryCase{"BackupNotAnObject", kCorrupt, "\"text\"", "{}", true, {kRecovering, kLost}},
        RecoveryCase{"MainNestedTooDeeply",
                     std::string(600, '[') + std::string(600, ']'),
                     kGood,
                     kGood,
                     true,
                     {kRecovering}},
        RecoveryCase{"MainWithBadUtf8", "{\"userId\":\"\xFF\"}", kGood, kGood, true, {kRecovering}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KvStoreTest, FlushPendingWritesAtOnceAndTheIdleThenHasNothingToDo) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  c.write("currentTheme", "dark");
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
  EXPECT_EQ(mainFile(), R"({"printFormat":"Letter"})");
  runPendingWork();  // no idle left behind on a dead container
}

TEST_F(KvStoreTest, AFailedFlushIsReportedAndRetriedByTheNextOne) {
  auto store = newStore();
  KvContainer& c = openIn(*store, "box");
  // The backup cannot be written while a folder stands in its place.
  std::filesystem::remove(dir.file("box.bak"));
  std::filesystem::create_directory(dir.file("box.bak"));
  c.write("userId", "5");
  runPendingWork();
  ASSERT_EQ(console.size(), 1u);
  EXPECT_NE(console[0].find("Settings flush: Cannot open settings file " + dir.file("box.bak")),
            std::string::npos)
      << console[0];
  std::filesystem::remove(dir.file("box.bak"));
  store->flushPending();
  EXPECT_EQ(mainFile(), R"({"userId":"5"})");
  EXPECT_EQ(backupFile(), R"({"userId":"5"})");
}

TEST_F(KvStoreTest, AnUnreadableFileFailsTheOpening) {
  std::filesystem::create_directory(dir.file("box.gs"));
  auto store = newStore();
  EXPECT_THROW(test::await(store->open("box")), std::system_error);
  EXPECT_FALSE(store->container("box").isOpen());
}

TEST_F(KvStoreTest, ContainersAreSeparateFiles) {
  auto store = newStore();
  KvContainer& s = openIn(*store, "customerStorage");
  KvContainer& d = openIn(*store, "configurationStorage");
  s.write("userId", "1");
  d.write("currentTheme", "light");
  runPendingWork();
  s.erase();
  runPendingWork();
  EXPECT_EQ(mainFile("customerStorage"), "{}");
  EXPECT_EQ(mainFile("configurationStorage"), R"({"currentTheme":"light"})");
}

}  // namespace
