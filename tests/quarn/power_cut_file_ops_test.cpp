// The power-cut seam itself: what it keeps and forgets of real files, and that a box over
// it keeps exactly what it flushed.

#include "support/power_cut_file_ops.h"

#include <fcntl.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

std::string powerCutText(const std::string& path) {
  if (!std::filesystem::exists(path)) return "<none>";
  Bytes bytes = fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void powerCutPut(PowerCutFileOps& ops, int fd, const std::string& text, uint64_t at) {
  ops.pwrite(fd, text.data(), text.size(), at);
}

}  // namespace

// Each case runs on a folder holding "a" = "durable" (synced, name and bytes) before the
// seam sees it; after the cut, the folder is what the disk kept.
TEST(PowerCutFileOpsTest, ACutForgetsWhatWasNotSynced) {
  struct Case {
    const char* name;
    std::function<void(PowerCutFileOps&, const TempDir&)> run;
    std::string a, b;  // the files' bytes after the restore ("<none>": no such name)
  };
  const std::vector<Case> cases = {
      {"an appended write not synced is forgotten",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("a"), O_WRONLY, 0600);
         powerCutPut(ops, fd, " and lost", 7);
       },
       "durable", "<none>"},
      {"a synced write is kept, the write after it forgotten",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("a"), O_WRONLY, 0600);
         powerCutPut(ops, fd, "!", 7);
         ops.fdatasync(fd);
         powerCutPut(ops, fd, "?", 8);
       },
       "durable!", "<none>"},
      {"an overwrite and a truncation of synced bytes are undone",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("a"), O_WRONLY, 0600);
         powerCutPut(ops, fd, "XX", 2);
         ops.truncate(fd, 3);
       },
       "durable", "<none>"},
      {"a file opened with O_TRUNC gets its bytes back",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("a"), O_WRONLY | O_TRUNC, 0600);
         powerCutPut(ops, fd, "new", 0);
       },
       "durable", "<none>"},
      {"a new file synced is gone while its folder is not synced",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("b"), O_WRONLY | O_CREAT, 0600);
         powerCutPut(ops, fd, "fresh", 0);
         ops.fsync(fd);
       },
       "durable", "<none>"},
      {"a new file stays with its folder synced, its bytes as synced",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("b"), O_WRONLY | O_CREAT, 0600);
         ops.syncDirectory(d.path());
         powerCutPut(ops, fd, "fresh", 0);
         ops.fsync(fd);
         powerCutPut(ops, fd, " and more", 5);
       },
       "durable", "fresh"},
      {"a rename over a file is undone: both names hold what they held",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("b"), O_WRONLY | O_CREAT, 0600);
         powerCutPut(ops, fd, "copy", 0);
         ops.fsync(fd);
         ops.syncDirectory(d.path());
         ops.rename(d.file("b"), d.file("a"));
       },
       "durable", "copy"},
      {"a rename stays once its folder is synced",
       [](PowerCutFileOps& ops, const TempDir& d) {
         int fd = ops.open(d.file("b"), O_WRONLY | O_CREAT, 0600);
         powerCutPut(ops, fd, "copy", 0);
         ops.fsync(fd);
         ops.rename(d.file("b"), d.file("a"));
         ops.syncDirectory(d.path());
       },
       "copy", "<none>"},
      {"an unlink is undone", [](PowerCutFileOps& ops, const TempDir& d) { ops.unlink(d.file("a")); },
       "durable", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    writeBytes(d.file("a"), Bytes{'d', 'u', 'r', 'a', 'b', 'l', 'e'});
    PowerCutFileOps ops;
    c.run(ops, d);
    ops.cut();
    EXPECT_THROW(ops.open(d.file("a"), O_RDONLY, 0), std::system_error);
    ops.restoreDurable();
    EXPECT_EQ(powerCutText(d.file("a")), c.a);
    EXPECT_EQ(powerCutText(d.file("b")), c.b);
  }
}

// The cut comes on its own at the named operation, and every later one fails.
TEST(PowerCutFileOpsTest, TheCutComesAfterTheNamedOperation) {
  TempDir d;
  PowerCutFileOps ops;
  ops.cutAfter(3);
  int fd = ops.open(d.file("a"), O_WRONLY | O_CREAT, 0600);
  ops.syncDirectory(d.path());
  powerCutPut(ops, fd, "kept", 0);
  EXPECT_FALSE(ops.isCut());
  EXPECT_THROW(ops.fdatasync(fd), std::system_error);
  EXPECT_TRUE(ops.isCut());
  EXPECT_EQ(ops.operations(), 3u);
  char byte;
  EXPECT_THROW(ops.pread(fd, &byte, 1, 0), std::system_error);
  EXPECT_THROW(ops.close(fd), std::system_error);  // the descriptor goes all the same
  ops.restoreDurable();
  EXPECT_EQ(powerCutText(d.file("a")), "");
}

// A disk that keeps some unsynced bytes: an unsynced append survives whole, not at all or
// torn, never beyond what was written; over seeds every kind comes up.
TEST(PowerCutFileOpsTest, ARandomDiskKeepsAPrefixOfTheUnsyncedBytes) {
  std::set<std::string> seen;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    TempDir d;
    writeBytes(d.file("a"), Bytes{'d', 'u', 'r', 'a', 'b', 'l', 'e'});
    PowerCutFileOps ops;
    ops.keepSomeUnsynced(seed);
    int fd = ops.open(d.file("a"), O_WRONLY, 0600);
    powerCutPut(ops, fd, "-appended", 7);
    ops.restoreDurable();
    const std::string kept = powerCutText(d.file("a"));
    ASSERT_EQ(kept, std::string("durable-appended").substr(0, kept.size())) << "seed " << seed;
    ASSERT_GE(kept.size(), 7u) << "seed " << seed;
    seen.insert(kept.size() == 7 ? "none" : kept.size() == 16 ? "all" : "torn");
  }
  EXPECT_EQ(seen, (std::set<std::string>{"none", "all", "torn"}));
}

// A box over the seam: what a flush covered survives the cut, what came after it does not,
// and the box opens on what the disk kept (its lock released with the stopped process).
TEST(PowerCutFileOpsTest, ABoxKeepsWhatItFlushed) {
  TempDir d;
  test::ConsoleCapture console;
  {
    auto ops = std::make_shared<PowerCutFileOps>();
    QuarnImpl engine;
    engine.init(d.path(), ops);
    auto box = await(engine.openBox("MyBox"));
    await(box->put(QuarnKey("flushed"), QuarnValue("yes")));
    await(box->flush());
    await(box->put(QuarnKey("later"), QuarnValue("no")));
    ops->cut();
    EXPECT_THROW(await(box->put(QuarnKey("after"), QuarnValue("no"))), std::system_error);
    ops->restoreDurable();
    EXPECT_THROW(await(box->close()), std::system_error);
  }
  QuarnImpl engine;
  engine.init(d.path());
  auto box = await(engine.openBox("MyBox"));
  ASSERT_TRUE(box->get(QuarnKey("flushed"))->getIf<std::string>());
  EXPECT_EQ(*box->get(QuarnKey("flushed"))->getIf<std::string>(), "yes");
  EXPECT_FALSE(box->containsKey(QuarnKey("later")));
  await(box->close());
}
