// The process-wide cookie holder in a sandboxed documents folder: the folders it makes and
// the logout refresh, including answers still in flight on the ended jar.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "NetworkManger/api_connection.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
namespace fs = std::filesystem;
using fake_store::FakeStore;

namespace {

class PosCookiesTest : public ::testing::Test {
 protected:
  void SetUp() override { store.listen(); }
  std::string cookies() const { return sandbox.documents() + "/.cookies"; }
  std::unique_ptr<ApiConnection> client() {
    return std::make_unique<ApiConnection>(store.storeUrl() + "wp-json/pos/v1/", "",
                                           PosCookies::cookie().zqPosAppCookies, ApiClientOptions{});
  }

  test::DocumentsSandbox sandbox;
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  test::ConsoleCapture console;
};

TEST_F(PosCookiesTest, FirstStartCreatesThePrivateFolderAndTheJarsFolderAtTheFirstRequest) {
  test::await(PosCookies::cookie().initCookies());
  ASSERT_TRUE(fs::is_directory(cookies()));
  struct stat st {};
  ::stat(cookies().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(cookies() + "/ie1_ps1"));
  test::await(client()->postJson("get-config", nlohmann::ordered_json::object()));
  EXPECT_TRUE(fs::is_directory(cookies() + "/ie1_ps1"));
}

// A file where the cookie folder belongs blocks no request: the jar keeps nothing this run,
// and the next run can make the folder.
TEST_F(PosCookiesTest, AFileInTheFoldersPlaceBlocksNoRequest) {
  test::writeFile(cookies(), "stray");
  test::await(PosCookies::cookie().initCookies());
  ApiAnswer answer = test::await(
      client()->postJson("login", {{"username", "demo"}, {"password", "demo-pass"}, {"user_type", "guest"}}));
  EXPECT_EQ(answer.data.json()["success"], true);
  EXPECT_EQ(test::await(client()->postJson("get-config", nlohmann::ordered_json::object())).statusCode, 200);
  EXPECT_EQ(store.received().back().header("cookie"), nullptr);
  EXPECT_EQ(
      std::count_if(console.lines().begin(), console.lines().end(),
                    [](const std::string& l) { return l.find("is taken by a file") != std::string::npos; }),
      1);
  EXPECT_FALSE(fs::exists(cookies()));
  test::await(PosCookies::cookie().initCookies());
  EXPECT_TRUE(fs::is_directory(cookies()));
}

TEST_F(PosCookiesTest, AnExistingFolderIsMadePrivate) {
  fs::create_directories(cookies());
  ::chmod(cookies().c_str(), 0777);
  test::await(PosCookies::cookie().initCookies());
  struct stat st {};
  ::stat(cookies().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PosCookiesTest, AfterALogoutRefreshNoCookieOfTheEndedSessionReachesTheNextSignIn) {
  test::await(PosCookies::cookie().initCookies());
  auto first = client();
  test::await(
      first->postJson("login", {{"username", "demo"}, {"password", "demo-pass"}, {"user_type", "guest"}}));
  ASSERT_TRUE(fs::exists(cookies() + "/ie1_ps1/127.0.0.1"));

  // An answer that sets a cookie is still on its way when the session ends.
  store.scriptNext("get-config", {200, "application/json", "{}", {{"Set-Cookie", "late=1; Path=/"}}});
  Task<ApiAnswer> inFlight = first->postJson("get-config", nlohmann::ordered_json::object());
  PosCookies::cookie().refreshCookies();
  EXPECT_FALSE(fs::exists(cookies() + "/ie1_ps1"));
  test::await(inFlight);
  EXPECT_FALSE(fs::exists(cookies() + "/ie1_ps1")) << "the ended jar wrote a file";

  test::await(
      client()->postJson("login", {{"username", "demo"}, {"password", "demo-pass"}, {"user_type", "guest"}}));
  EXPECT_EQ(store.received().back().header("cookie"), nullptr);
  // A fresh start over the same folder finds no cookie of the ended session either.
  http::PersistCookieJar restarted(cookies());
  std::string header = restarted.cookieHeader(store.storeUrl());
  EXPECT_EQ(header.find("late="), std::string::npos);
  EXPECT_NE(header.find("pos_session="), std::string::npos);  // the new sign-in's own cookie
}

}  // namespace
