// The splash: {colours stored or not} x {the server's answer} -> request, what is stored,
// the 3000 ms floor, and where it goes.

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/kvstore/kv_store.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// Both places the splash leads to in these tests become plain labels, so a test can check the
// destination through topName() without building the real login or dashboard page.
class SplashTest : public ScreensTest {
 protected:
  void prepare() override {
    ScreensTest::prepare();
    // A skip in the base method only returns from that method, so it has to be checked here before
    // the scene is used.
    if (IsSkipped()) return;
    markerRoute("/login");
    markerRoute("/posDashboardScreen");
  }
};

// Colours and Slow send the same kind of body and differ only in when it arrives. Refused keeps
// HTTP 200 but turns the success flag off, while Failure replaces both status and body.
enum class Server { Colours, ColoursInScript, None, Refused, Failure, Slow };

// The first four fields set the scene and the last three are the expectations. In the table,
// requestMade is the opposite of coloursStored, and the destination follows signedIn alone,
// whatever the server answers.
struct Row {
  const char* what;
  bool coloursStored;
  Server server;
  bool signedIn;
  bool requestMade;
  bool coloursAfter;  // stored after the splash
  const char* destination;
};

TEST_F(SplashTest, Table) {
  const Row rows[] = {
      {"stored colours: no request", true, Server::Colours, true, false, true, "/posDashboardScreen"},
      {"stored colours, signed out", true, Server::Colours, false, false, true, "/login"},
      {"colours at the top", false, Server::Colours, true, true, true, "/posDashboardScreen"},
      {"colours only in apif_script", false, Server::ColoursInScript, false, true, true, "/login"},
      {"an answer without colours", false, Server::None, true, true, false, "/posDashboardScreen"},
      {"success false", false, Server::Refused, true, true, false, "/posDashboardScreen"},
      {"HTTP 500", false, Server::Failure, false, true, false, "/login"},
      {"slow answer (3500 ms)", false, Server::Slow, true, true, true, "/posDashboardScreen"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The fresh scene has to come before any setting is written, since everything below prepares
    // this row's own store and settings.
    newRow();
    auto& settings = appStoragePref();
    if (row.signedIn) signInDirectly();
    if (row.coloursStored) settings.setThemeColors(ThemeColors{"#123456", std::nullopt, std::nullopt});
    // This is a copy, so the edits below shape one scripted answer and leave the store's own data
    // as it was.
    Json config = store->data()["config"];
    // Each row's configuration carries a picture address, which lets the check near the end tell
    // whether the rest of the answer was kept even when it brought no colours.
    config["apif_script"]["logged_in"]["profile_pic"] = "http://pics.example/me.png";
    switch (row.server) {
      case Server::Colours:
      case Server::Slow:
        break;
      case Server::ColoursInScript:
        // Moves the colours from the top of the answer to apif_script, with a value of their own,
        // so the later check on the primary colour proves which place was read.
        config["apif_script"]["theme_colors"] = Json{{"primary", "#112233"}};
        config.erase("theme_colors");
        break;
      case Server::None:
        config.erase("theme_colors");
        config["apif_script"].erase("theme_colors");
        break;
      case Server::Refused:
        config["success"] = false;
        break;
      case Server::Failure:
        break;
    }
    if (!config.contains("theme_colors") && row.server == Server::Colours)
      config["theme_colors"] = Json{{"primary", "#2F6F4E"}};
    fake_store::ScriptedAnswer answer;
    answer.body = config.dump();
    if (row.server == Server::Failure) {
      answer.status = 500;
      answer.body = R"({"message":"boom"})";
    }
    // The slow answer waits while the clock moves 3.5 s past the splash's first frame.
    answer.hold = row.server == Server::Slow;
    // The answer is queued before the splash starts, because its request goes out as soon as the
    // page is there. In the rows with stored colours nothing fetches it.
    store->scriptNext("get-config", answer);
    // Only the change of this counter is compared, so the count that earlier rows left behind does
    // not matter.
    int bumps = ZelmarTheme::themeNotifier().value();

    start("/SplashScreen");
    if (row.requestMade) {
      ASSERT_TRUE(waitFor([&] { return !requestsTo("get-config").empty(); }));
    }
    // Lets the answer be handled and the first frame be drawn while the fake clock stands still,
    // so the 3000 ms below start from a known moment.
    runPendingWork();
    settle();
    EXPECT_EQ(requestsTo("get-config").size(), row.requestMade ? 1u : 0u);

    if (row.server == Server::Slow) {
      advance(Millis(3500));
      EXPECT_EQ(topName(), "/SplashScreen");
      store->releaseHeld();
      // Past the floor already: the next screen opens as soon as the answer is in.
      ASSERT_TRUE(waitFor([&] { return topName() == row.destination; }));
    } else {
      // The predicate never holds, so this simply runs the loop for 100 ms of real time. A splash
      // that left as soon as its answer came would be caught by the next check.
      waitFor([&] { return false; }, std::chrono::milliseconds(100));
      EXPECT_EQ(topName(), "/SplashScreen");
      advance(Millis(2999));
      EXPECT_EQ(topName(), "/SplashScreen") << "the 3000 ms floor";
      advance(Millis(1));
      EXPECT_TRUE(waitFor([&] { return topName() == row.destination; })) << topName();
    }
    // A depth of one shows that the splash was replaced and not left underneath the new page.
    EXPECT_EQ(navigator->depth(), 1u);

    std::optional<ThemeColors> colours = settings.getThemeColors();
    EXPECT_EQ(colours.has_value(), row.coloursAfter);
    // Colours that were already stored do not count as a change: the first row ends with colours
    // but expects the counter unchanged, while "colours at the top" expects it one higher.
    bool applied = row.requestMade && row.coloursAfter;
    EXPECT_EQ(ZelmarTheme::themeNotifier().value(), bumps + (applied ? 1 : 0));
    if (row.server == Server::ColoursInScript) {
      EXPECT_EQ(colours->primary, "#112233");
    }
    // The picture is stored apart from the colours, so the answer without colours still leaves it
    // behind. A refused or failed answer leaves none.
    bool kept = row.requestMade && row.server != Server::Refused && row.server != Server::Failure;
    EXPECT_EQ(settings.getProfilePic().value_or("-"), kept ? "http://pics.example/me.png" : "-");
    if (row.requestMade && row.signedIn) {
      EXPECT_EQ(Json::parse(requestsTo("get-config")[0].body), (Json{{"logged_in_user_id", 1}}));
    }
  }
}

// Time that passes before the window draws the splash (a slow first frame on a loaded
// machine) is not part of its 3000 ms.
TEST_F(SplashTest, TheFloorCountsFromTheFirstFrameDrawn) {
  signInDirectly();
  // With colours stored there is no request to wait for, so the floor alone keeps the splash open.
  appStoragePref().setThemeColors(ThemeColors{"#123456", std::nullopt, std::nullopt});
  // Moves the clock 1000 ms after the page is created but before the loop draws it. Counted from
  // creation, the floor would end 2000 ms after the first frame and the check at 2999 ms would
  // fail.
  afterPush = [this] { clock->setNow(clock->nowMs() + 1000); };
  start("/SplashScreen");
  runPendingWork();
  settle();
  ASSERT_EQ(topName(), "/SplashScreen");
  advance(Millis(2999));
  EXPECT_EQ(topName(), "/SplashScreen") << "3000 ms from the first frame";
  advance(Millis(1));
  EXPECT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; })) << topName();
}

// With no stored id the request carries the number 0, and with text that is not a number the field
// is left out altogether.
TEST_F(SplashTest, UserIdTextDecidesTheBody) {
  const std::pair<std::optional<std::string>, Json> rows[] = {
      {std::nullopt, Json{{"logged_in_user_id", 0}}},
      {"abc", Json::object()},
  };
  for (const auto& [id, body] : rows) {
    newRow();
    if (id) appStoragePref().setUserId(*id);
    start("/SplashScreen");
    ASSERT_TRUE(waitFor([&] { return !requestsTo("get-config").empty(); }));
    EXPECT_EQ(Json::parse(requestsTo("get-config")[0].body), body);
  }
}

// The configuration fetch after a logout meets an answer nested past the depth limit: a
// decoding error like any unreadable answer, so the splash stores nothing and goes on.
TEST_F(SplashTest, AnAnswerNestedTooDeeplyIsAFailedFetchNotACrash) {
  for (std::size_t levels : {std::size_t{513}, std::size_t{100'000}}) {
    SCOPED_TRACE(levels);
    newRow();
    fake_store::ScriptedAnswer answer;
    // Each bracket is closed again, so three levels would give [[[]]]: the text is well-formed and
    // its depth alone can make decoding fail.
    answer.body = std::string(levels, '[') + std::string(levels, ']');
    store->scriptNext("get-config", answer);
    start("/SplashScreen");
    ASSERT_TRUE(waitFor([&] { return !requestsTo("get-config").empty(); }));
    runPendingWork();
    settle();
    advance(Millis(3000));
    EXPECT_TRUE(waitFor([&] { return topName() == "/login"; })) << topName();
    EXPECT_FALSE(appStoragePref().getThemeColors());
    EXPECT_FALSE(appStoragePref().getProfilePic());
  }
}

TEST_F(SplashTest, AnUnreadableStoredSettingCountsAsAbsent) {
  signInDirectly();
  // Stored values of the wrong kind: the colours a number, the sign-in flag a text.
  KvStore::shared().container("customerStorage").write("theme_colors_storage", 7);
  // The direct sign-in has to come first, because these writes go around the typed setters and
  // replace what it stored. The number makes the splash fetch colours as if none were there, and
  // the text sends it to the login page.
  KvStore::shared().container("customerStorage").write("isLogin", std::string("yes"));
  start("/SplashScreen");
  ASSERT_TRUE(waitFor([&] { return !requestsTo("get-config").empty(); }));
  runPendingWork();
  advance(Millis(3000));
  EXPECT_TRUE(waitFor([&] { return topName() == "/login"; })) << topName();
  EXPECT_TRUE(consoleHas("Splash: the stored sign-in flag cannot be read ("));
}

TEST_F(SplashTest, ASignedInSessionWithoutAReadableTokenCountsAsSignedOut) {
  signInDirectly();
  appStoragePref().setConnectPos();
  // The write is awaited so that the token is already replaced when the splash reads it.
  await(appStoragePref().setJWTToken(""));  // as with no Secret Service or a cancelled prompt
  start("/SplashScreen");
  runPendingWork();
  advance(Millis(3000));
  EXPECT_TRUE(waitFor([&] { return topName() == "/login"; })) << topName();
  EXPECT_TRUE(consoleHas("Splash: a signed-in session is stored but its token cannot be read"));
  EXPECT_TRUE(appStoragePref().isLoggedIn());  // nothing stored is thrown away
}

TEST_F(SplashTest, ShowsThePictureStretched) {
  start("/SplashScreen", {}, 700, 500);
  auto* picture = byName("splashPicture");
  ASSERT_NE(picture, nullptr);
  // Width and height both match the window, so the picture fills it even where the proportions
  // differ.
  EXPECT_EQ(picture->get_allocated_width(), 700);
  EXPECT_EQ(picture->get_allocated_height(), 500);
  shoot("splash-light");
  setDark(true);
  shoot("splash-dark");
}

}  // namespace
