// The persistent cookie jar over real files in a temporary folder: its stored format,
// persistence, expiry, damaged files, matching rules and hostile host names.

#include "platform/http/cookie_jar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/async/clock.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using http::PersistCookieJar;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Kept in seconds because the stored `_crt` values are. The fake clock is built from kNow * 1000,
// and the names of moved files carry that same product in milliseconds.
constexpr long long kNow = 1'765'000'000;  // the fake clock's start, in seconds

// Each test gets its own temporary folder and a clock that moves only when told to. A second call
// of jar() makes a new object over the same folder, which knows nothing but the files: this is how
// the tests play a restart.
class CookieJarTest : public ::testing::Test {
 protected:
  // The clock is set for the whole process, so TearDown has to take the fake out again, or tests
  // that run later would go on using it.
  void SetUp() override { setClock(fake); }
  void TearDown() override { setClock(nullptr); }
  std::unique_ptr<PersistCookieJar> jar() { return std::make_unique<PersistCookieJar>(root()); }
  std::string root() const { return folder.file(".cookies"); }
  std::string work() const { return root() + "/ie1_ps1"; }
  Json fileJson(const std::string& name) const { return Json::parse(test::readFile(work() + "/" + name)); }
  static unsigned mode(const std::string& path) {
    // Zeroed first, so a failed stat gives mode 0. That equals neither 0700 nor 0600, and a
    // missing file fails the comparison instead of passing by chance.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  std::shared_ptr<FakeClock> fake = std::make_shared<FakeClock>(kNow * 1000);
  test::TempDir folder;
  test::ConsoleCapture console;
};

// Follows one response into the three kinds of file: the list of hosts, one file for the host's
// own cookies and one file for all domain cookies. The two cookie files nest path, then name, then
// the cookie's text.
TEST_F(CookieJarTest, WritesTheStoredFormatWithPrivateModes) {
  auto j = jar();
  EXPECT_FALSE(fs::exists(work()));  // nothing is touched before the first use
  j->saveFromResponse("https://shop.example.com/wp-json/pos/v1/login",
                      {"sid=abc; Path=/; HttpOnly", "pref=1", "wide=2; Domain=.example.com; Path=/; Secure"});

  // Only the host is listed. The domain example.com gets its entry in .domains and none here.
  EXPECT_EQ(fileJson(".index"), Json::array({"shop.example.com"}));
  Json host = fileJson("shop.example.com");
  // The stored text ends with the second the cookie was taken, 1765000000 on the fake clock.
  // Lifetimes and the order of age are worked out from it after a restart.
  EXPECT_EQ(host["/"]["sid"], "sid=abc; Path=/; HttpOnly;_crt=1765000000");
  // Without a Path the default path of the request is used.
  EXPECT_EQ(host["/wp-json/pos/v1"]["pref"], "pref=1; Path=/wp-json/pos/v1;_crt=1765000000");
  // The leading dot of ".example.com" is gone, both from the key and from the stored text, so the
  // two spellings of a domain cannot make two entries.
  EXPECT_EQ(fileJson(".domains")["example.com"]["/"]["wide"],
            "wide=2; Domain=example.com; Path=/; Secure;_crt=1765000000");

  EXPECT_EQ(mode(work()), 0700u);
  for (const char* f : {".index", ".domains", "shop.example.com"})
    EXPECT_EQ(mode(work() + "/" + f), 0600u) << f;
  // rfind with position 0 is a test for a prefix: it gives 0 only for a name that begins with
  // ".tmp-".
  for (const auto& entry : fs::directory_iterator(work())) {
    EXPECT_NE(entry.path().filename().string().rfind(".tmp-", 0), 0u) << "a temporary file was left";
  }
}

TEST_F(CookieJarTest, SessionCookiesSurviveARestart) {
  // The first jar is a temporary and is gone at the end of this statement. The cookie has neither
  // Max-Age nor Expires, yet it is on disk by then and the next jar sends it.
  jar()->saveFromResponse("http://127.0.0.1:8089/wp-json/pos/v1/login", {"pos_session=s1; Path=/"});
  auto restarted = jar();
  EXPECT_EQ(restarted->cookieHeader("http://127.0.0.1:8089/wp-json/pos/v1/get-config"), "pos_session=s1");
}

TEST_F(CookieJarTest, ExpiredCookiesAreSentFromMemoryButDroppedAtTheNextWrite) {
  auto j = jar();
  const std::string url = "http://shop.example/api/x";
  // All three go into memory, but "gone" is already over when the file is written, which leaves
  // "short" and "dated" there.
  j->saveFromResponse(
      url, {"short=1; Path=/; Max-Age=60", "dated=2; Path=/; Expires=Wed, 01 Jan 2100 00:00:00 GMT",
            "gone=3; Path=/; Max-Age=0"});
  // Max-Age 0 counts as passed: never written, but sent while in memory.
  EXPECT_EQ(fileJson("shop.example")["/"].size(), 2u);
  EXPECT_EQ(j->cookieHeader(url), "short=1; dated=2; gone=3");

  // One second past the Max-Age of 60, so "short" is now over while "dated" is not.
  fake->advance(std::chrono::seconds(61));
  EXPECT_EQ(j->cookieHeader(url), "short=1; dated=2; gone=3");  // expiry is ignored when sending
  // Sending does not rewrite the file. The expired cookie stays in it until a save touches this
  // host.
  EXPECT_TRUE(fileJson("shop.example")["/"].contains("short"));
  // An unrelated cookie for the same host is enough: the save writes the host's whole file anew
  // and leaves out what has expired by now.
  j->saveFromResponse(url, {"other=4; Path=/"});
  Json after = fileJson("shop.example")["/"];
  EXPECT_FALSE(after.contains("short"));
  EXPECT_TRUE(after.contains("dated"));
  EXPECT_TRUE(after.contains("other"));

  // Max-Age counts from the stored time, also after a restart.
  EXPECT_EQ(jar()->cookieHeader(url), "dated=2; other=4");
}

// Both files are cut off in the middle, so neither parses. The jar starts empty instead of
// failing, and removes them so that the next run does not meet the same damage.
TEST_F(CookieJarTest, DamagedIndexOrDomainsIsDeletedAtFirstUse) {
  fs::create_directories(work());
  test::writeFile(work() + "/.index", "[not json");
  test::writeFile(work() + "/.domains", "{\"a\":");
  auto j = jar();
  // The files are read at the first request and not when the jar is made, so this call is what
  // deletes them.
  EXPECT_EQ(j->cookieHeader("http://shop.example/"), "");
  EXPECT_FALSE(fs::exists(work() + "/.index"));
  EXPECT_FALSE(fs::exists(work() + "/.domains"));
}

// Unlike a damaged .index or .domains, a damaged host file is reported, once: the call that meets
// it throws and deletes the file, so a repeated request goes through without cookies.
TEST_F(CookieJarTest, DamagedHostFileFailsOnlyTheFirstRequestAndIsDeleted) {
  jar()->saveFromResponse("http://shop.example/", {"a=1; Path=/"});
  test::writeFile(work() + "/shop.example", "{oops");
  auto j = jar();
  EXPECT_THROW(j->cookieHeader("http://shop.example/"), http::CookieError);
  EXPECT_FALSE(fs::exists(work() + "/shop.example"));
  EXPECT_EQ(j->cookieHeader("http://shop.example/"), "");
  // The same jar object goes on working after the error. The new jar below shows that this cookie
  // really reached the file.
  j->saveFromResponse("http://shop.example/", {"b=2; Path=/"});
  EXPECT_EQ(jar()->cookieHeader("http://shop.example/"), "b=2");
}

TEST_F(CookieJarTest, MatchesByHostDomainPathAndScheme) {
  auto j = jar();
  // The cookies differ in one respect at a time: path "/", a longer path, a domain, Secure, and a
  // path that the request itself does not lie under.
  j->saveFromResponse("https://shop.example.com/wp-json/pos/v1/login",
                      {"root=r; Path=/", "deep=d; Path=/wp-json/pos", "wide=w; Domain=example.com; Path=/",
                       "sec=s; Path=/; Secure", "other=o; Path=/elsewhere"});
  // The expected text is the whole header, so each case also checks the order of the cookies and
  // the "; " between them.
  struct Case {
    std::string url, header;
  };
  const std::vector<Case> cases = {
      // Longer paths first; within one length the host's own cookies, then the domain's.
      {"https://shop.example.com/wp-json/pos/v1/get-config", "deep=d; root=r; sec=s; wide=w"},
      {"http://shop.example.com/wp-json/pos/v1/get-config", "deep=d; root=r; wide=w"},
      {"https://shop.example.com/wp-json/posx",
       "root=r; sec=s; wide=w"},               // "/wp-json/pos" is no prefix path here
      {"https://api.example.com/", "wide=w"},  // domain cookie only
      {"https://example.com/", "wide=w"},
      {"https://notexample.com/", ""},
      {"https://SHOP.example.com/elsewhere/x", "other=o; root=r; sec=s; wide=w"},
  };
  for (const auto& k : cases) EXPECT_EQ(j->cookieHeader(k.url), k.header) << k.url;
}

TEST_F(CookieJarTest, ADomainTheHostMayNotSetIsIgnored) {
  auto j = jar();
  // A host may name itself or a domain above it. Here the first domain is unrelated, the second
  // lies below the host and the third is no suffix of it, so all three cookies are dropped.
  j->saveFromResponse("https://shop.example.com/",
                      {"evil=1; Domain=bank.example; Path=/", "sub=2; Domain=deeper.shop.example.com; Path=/",
                       "ip=3; Domain=0.0.1; Path=/"});
  EXPECT_EQ(j->cookieHeader("https://bank.example/"), "");
  EXPECT_EQ(j->cookieHeader("https://deeper.shop.example.com/"), "");
  // With nothing accepted, the domains file is not even created.
  EXPECT_FALSE(fs::exists(work() + "/.domains"));
  // An IP host matches only its own address.
  j->saveFromResponse("http://10.0.0.1/", {"x=1; Domain=0.0.1; Path=/"});
  EXPECT_EQ(j->cookieHeader("http://10.0.0.1/"), "");
}

TEST_F(CookieJarTest, SplitsCombinedHeadersButNotExpiresDates) {
  using V = std::vector<std::string>;
  // A comma can part two cookies or belong to a date such as "Wed, 21 Oct 2099". Splitting at each
  // comma would tear the date apart and make a false cookie out of its rest.
  EXPECT_EQ(PersistCookieJar::splitSetCookie("a=1; Path=/, b=2"), (V{"a=1; Path=/", "b=2"}));
  EXPECT_EQ(PersistCookieJar::splitSetCookie("a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT; Path=/, b=2"),
            (V{"a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT; Path=/", "b=2"}));
  // Expires as the last attribute before the next cookie.
  EXPECT_EQ(PersistCookieJar::splitSetCookie("a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT, b=2; Path=/"),
            (V{"a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT", "b=2; Path=/"}));
  auto j = jar();
  // One element holding two cookies: saveFromResponse does the splitting itself, so callers may
  // pass combined headers as they came.
  j->saveFromResponse("http://shop.example/", {"a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT, b=2; Path=/"});
  EXPECT_EQ(j->cookieHeader("http://shop.example/"), "a=1; b=2");
  // Malformed pieces are skipped, not fatal.
  j->saveFromResponse("http://shop.example/", {"novalue", "=nameless", "c=3; Max-Age=abc; Expires=garbage"});
  // "novalue" has no equals sign and "=nameless" no name, so both are dropped. "c" stays, because
  // lifetimes that cannot be read are ignored and do not cost the cookie.
  EXPECT_EQ(j->cookieHeader("http://shop.example/"), "a=1; b=2; c=3");
}

TEST_F(CookieJarTest, HostileHostNamesCreateNoFile) {
  auto j = jar();
  // One good host first, so the folder exists and its expected contents are known before the bad
  // names are tried.
  j->saveFromResponse("http://shop.example/", {"ok=1"});
  // Host names become file names. These would hit the jar's own .index and .domains, climb out
  // with "..", also when percent-encoded, or bring in a slash as "a%2Fb"; the others are malformed
  // as host names.
  const std::vector<std::string> urls = {
      "http://.index/",      "http://.domains/",     "http://../",   "http://%2e%2e/",        "http://a%2Fb/",
      "http://a_b.example/", "http://-bad.example/", "http://x..y/", "http://shop.example./",
  };
  for (const auto& url : urls) {
    // A refused host is no error: the save must return quietly, since an exception here would fail
    // the test.
    j->saveFromResponse(url, {"evil=1; Path=/"});
    EXPECT_EQ(j->cookieHeader(url), "") << url;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".index", "shop.example"}));
  EXPECT_EQ(fileJson(".index"), Json::array({"shop.example"}));
  // Counts what lies beside the jar's root. Only the root itself may be there, so no ".." name has
  // written one level up.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  // Upper-case hosts are the same host, lower-cased.
  j->saveFromResponse("http://SHOP.Example/", {"up=2; Path=/"});
  EXPECT_EQ(j->cookieHeader("http://shop.example/"), "ok=1; up=2");
  // The host rule must still let through the colons of an IPv6 address and the double hyphen of an
  // encoded international name.
  EXPECT_TRUE(PersistCookieJar::acceptableHost("::1"));
  EXPECT_TRUE(PersistCookieJar::acceptableHost("xn--bcher-kva.example"));
}

TEST_F(CookieJarTest, ADeletedJarStoresNothingAndWritesNoFile) {
  auto j = jar();
  j->saveFromResponse("http://shop.example/", {"a=1"});
  j->deleteAll();
  EXPECT_FALSE(fs::exists(work()));
  EXPECT_TRUE(j->dead());
  // Stands for an answer that arrives after the deletion. It must neither bring the folder back
  // nor be held in memory.
  j->saveFromResponse("http://shop.example/", {"late=1; Path=/"});
  EXPECT_EQ(j->cookieHeader("http://shop.example/"), "");
  EXPECT_FALSE(fs::exists(work()));
}

TEST_F(CookieJarTest, APublicSuffixDomainIsRefusedAndASecureCookieOverHttpIsDropped) {
  auto j = jar();
  // "com" is refused because a cookie on it would be sent to each site below it. "example.com" is
  // the shortest domain this host may use.
  j->saveFromResponse("https://shop.example.com/",
                      {"tld=1; Domain=com; Path=/", "ok=2; Domain=example.com; Path=/"});
  // "co.uk" has two labels like "example.com" and is still refused, so counting dots would not do
  // here.
  j->saveFromResponse("https://shop.example.co.uk/",
                      {"uk=3; Domain=co.uk; Path=/", "mine=4; Domain=example.co.uk"});
  EXPECT_EQ(j->cookieHeader("https://other.com/"), "");
  EXPECT_EQ(j->cookieHeader("https://other.co.uk/"), "");
  EXPECT_EQ(j->cookieHeader("https://www.example.com/"), "ok=2");
  EXPECT_EQ(j->cookieHeader("https://www.example.co.uk/"), "mine=4");
  // Only example.com and example.co.uk have entries; the refused suffixes leave no empty ones
  // behind.
  EXPECT_EQ(fileJson(".domains").size(), 2u);

  // Over http a Secure cookie is not taken, and one already kept is not replaced.
  j->saveFromResponse("https://shop.example.com/", {"sid=kept; Path=/; Secure"});
  j->saveFromResponse("http://shop.example.com/", {"sid=forged; Path=/; Secure", "plain=5; Path=/"});
  // "sid" still has its https value, while the plain cookie of the same http response was taken.
  // The host's own cookies come first, then the domain's.
  EXPECT_EQ(j->cookieHeader("https://shop.example.com/"), "sid=kept; plain=5; ok=2");
}

// RFC 6265 section 6.1: 4,096 bytes a cookie, 50 a host or domain, 3,000 in all, the
// oldest going first.
TEST_F(CookieJarTest, TheJarIsBoundedAndTheOldestGoFirst) {
  auto j = jar();
  // Name, equals sign and value count together: "big=" with 4,096 bytes makes 4,100 and is
  // refused, while "fits=" with 4,091 makes exactly 4,096 and is kept.
  const std::string big = "big=" + std::string(4096, 'v');
  j->saveFromResponse("http://shop.example/", {big + "; Path=/", "fits=" + std::string(4091, 'v')});
  EXPECT_EQ(j->cookieHeader("http://shop.example/").rfind("fits=", 0), 0u);

  std::vector<std::string> many;
  // With "fits" that makes 61 cookies, all of one second, so 11 must go. Within a second the order
  // of arrival decides: "fits" and c0 to c9 are dropped.
  for (int i = 0; i < 60; ++i) many.push_back("c" + std::to_string(i) + "=1; Path=/");
  j->saveFromResponse("http://shop.example/", many);
  Json host = fileJson("shop.example")["/"];
  EXPECT_EQ(host.size(), 50u);
  EXPECT_FALSE(host.contains("fits"));  // the oldest went first
  EXPECT_FALSE(host.contains("c9"));
  EXPECT_TRUE(host.contains("c10"));
  EXPECT_TRUE(host.contains("c59"));

  // A later second counts as newer than every cookie of an earlier one.
  fake->advance(Millis(1000));
  // Replacing c10 leaves the count at 50 but renews its age. The 51st cookie below therefore
  // pushes out c11 and not c10.
  j->saveFromResponse("http://shop.example/", {"c10=2; Path=/"});
  fake->advance(Millis(1000));
  j->saveFromResponse("http://shop.example/", {"late=1; Path=/"});
  host = fileJson("shop.example")["/"];
  EXPECT_TRUE(host.contains("c10"));
  EXPECT_FALSE(host.contains("c11"));
  EXPECT_TRUE(host.contains("late"));
}

TEST_F(CookieJarTest, AHugeStoredJarLoadsWithinTheLimits) {
  // 60,000 cookies over 100 domains, as a damaged or hostile .domains file could hold.
  Json domains = Json::object();
  for (int d = 0; d < 100; ++d) {
    Json names = Json::object();
    for (int i = 0; i < 600; ++i) {
      // The times climb with the number: n0 is 600 seconds old, n570 is 30 and n599 is 1. All
      // domains share the same times, so the total limit has to cut each one alike, to 3,000 / 100
      // = 30.
      names["n" + std::to_string(i)] =
          "n" + std::to_string(i) + "=v; Path=/;_crt=" + std::to_string(kNow - 600 + i);
    }
    domains["d" + std::to_string(d) + ".example"]["/"] = std::move(names);
  }
  fs::create_directories(work());
  test::writeFile(work() + "/.domains", domains.dump());
  // The header is measured by length: 30 cookies of the form "n570=v", each followed by "; "
  // except the last, hence the 2 taken off.
  auto j = jar();
  // The newest 50 of each domain (n550 to n599), then the newest 3,000 in all: n570 to n599.
  EXPECT_EQ(j->cookieHeader("http://www.d0.example/").size(), std::string("n570=v; ").size() * 30 - 2);
  // No save has happened, so reading the cookies was enough to write the trimmed jar back to disk.
  Json kept = fileJson(".domains");
  std::size_t total = 0;
  for (const auto& [domain, paths] : kept.items()) total += paths["/"].size();
  EXPECT_EQ(total, 3000u);
  EXPECT_TRUE(kept["d7.example"]["/"].contains("n570"));
  EXPECT_FALSE(kept["d7.example"]["/"].contains("n569"));
}

TEST_F(CookieJarTest, AFolderTakenByAFileIsMovedAsideAndTheJarKeepsNothingThisRun) {
  // The blocking file stands first in place of the jar's root and then in place of the folder
  // inside it.
  for (const std::string& taken : {root(), work()}) {
    SCOPED_TRACE(taken);
    fs::remove_all(root());
    if (taken == work()) fs::create_directories(root());
    test::writeFile(taken, "not a folder");
    // Cleared for each round, so the single line expected below belongs to this one.
    console.clear();
    auto j = jar();
    EXPECT_EQ(j->cookieHeader("http://shop.example/"), "");
    j->saveFromResponse("http://shop.example/", {"a=1; Path=/"});
    EXPECT_EQ(j->cookieHeader("http://shop.example/"), "");
    // One line for three calls: the trouble is told once and not at each request.
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("is taken by a file"), std::string::npos) << console.lines()[0];
    // The file is renamed, with its contents kept and the clock's milliseconds in the new name.
    // Its old place is then free for the next run.
    EXPECT_EQ(test::readFile(taken + ".moved-" + std::to_string(kNow * 1000)), "not a folder");
    // The next run makes the folder and keeps cookies again.
    auto next = jar();
    next->saveFromResponse("http://shop.example/", {"a=1; Path=/"});
    EXPECT_EQ(next->cookieHeader("http://shop.example/"), "a=1");
  }
}

TEST_F(CookieJarTest, ExistingFoldersAreMadePrivate) {
  fs::create_directories(work());
  ::chmod(root().c_str(), 0755);
  ::chmod(work().c_str(), 0777);
  // Reading alone tightens both folders; no cookie has to be saved first. The modes are set by
  // chmod above, since create_directories depends on the umask.
  jar()->cookieHeader("http://shop.example/");
  EXPECT_EQ(mode(root()), 0700u);
  EXPECT_EQ(mode(work()), 0700u);
}

}  // namespace
