// The sign-in page and its controller against the loopback store.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "helper/theme_style.h"
#include "platform/async/loop.h"
#include "platform/installation_settings.h"
#include "platform/kvstore/kv_store.h"
#include "platform/secrets/secret_service.h"
#include "screens/LoginScreen1/views/pos_login_page.h"
#include "screens/Login_screen/views/login_screen.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// The dashboard route gets a marker here, so a test can tell a finished sign-in from the name on
// top. SignInToDashboardTest below opens the real dashboard instead.
class LoginTest : public ScreensTest {
 protected:
  void prepare() override {
    ScreensTest::prepare();
    // A skip raised inside the base call only leaves that call, so it is checked before more is
    // set up.
    if (IsSkipped()) return;
    markerRoute("/posDashboardScreen");
  }
  // The cast is dereferenced at once: call this only while a sign-in page is on top, not after the
  // dashboard has replaced it.
  LoginScreen& page() { return *dynamic_cast<LoginScreen*>(top()); }
  void type(const std::string& user, const std::string& password) {
    page().card().userName().setText(user);
    page().card().password().setText(password);
  }
  void signIn() {
    click(*byName("signInButton"));
    settle();
  }
  // A session that was not stored reads as signed out, with an empty token, user id "0" and no
  // user data.
  bool nothingStored() {
    auto& s = appStoragePref();
    return !s.isLoggedIn() && s.getJWTToken().empty() && s.getUserId() == "0" && !s.getUserData();
  }
};

TEST_F(LoginTest, SuccessStoresTheSessionThenFetchesTheConfiguration) {
  start("/login");
  type("demo", "demo-pass");
  signIn();
  ASSERT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; }));
  // A depth of 1 means the dashboard took the place of the sign-in page, so the cashier cannot go
  // back to the form.
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_FALSE(navigator->canPop());

  auto& s = appStoragePref();
  EXPECT_TRUE(s.isLoggedIn());
  EXPECT_EQ(s.getUserId(), "1");
  ASSERT_TRUE(s.getUserData());
  EXPECT_EQ(s.getUserData()->username, "demo");
  // The configuration request went out with the new token and id: they were stored first.
  auto login = requestsTo("login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(Json::parse(login[0].body),
            (Json{{"username", "demo"}, {"password", "demo-pass"}, {"user_type", "guest"}}));
  auto config = requestsTo("get-config");
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(*config[0].header("authkey"), s.getJWTToken());
  // The id is sent as the number 1, while the settings give it back as the text "1".
  EXPECT_EQ(Json::parse(config[0].body), (Json{{"logged_in_user_id", 1}}));
  EXPECT_TRUE(s.getThemeColors());
  EXPECT_EQ(s.getProfilePic(), "");
  // Secrets stay off the console.
  for (const auto& line : console.lines()) {
    EXPECT_EQ(line.find("demo-pass"), std::string::npos) << line;
    EXPECT_EQ(line.find(s.getJWTToken()), std::string::npos) << line;
  }
}

// Validation stops the form before a request is made, and both fields show their message after the
// same press.
TEST_F(LoginTest, EmptyFormShowsTheMessagesAndSendsNothing) {
  start("/login");
  signIn();
  EXPECT_EQ(page().card().userName().errorText(), "Required");
  EXPECT_EQ(page().card().password().errorText(), "Please enter your password.");
  EXPECT_TRUE(requestsTo("login").empty());
}

// The rows go from refusals by the server, through answers without a usable token, to tokens whose
// claims hold no usable id. To be accepted, a token needs three segments, claims that are JSON,
// and an id that is a positive whole number: the text "12", 7.5, 0 and -3 are refused.
TEST_F(LoginTest, EveryFailureShowsItsMessageAndStoresNothing) {
  struct Row {
    const char* what;
    std::function<void(LoginTest&)> script;
    std::string notice;
  };
  // A null body stands for an empty response; dumping it would send the four letters "null"
  // instead.
  auto answer = [](int status, Json body) {
    fake_store::ScriptedAnswer a;
    a.status = status;
    a.body = body.is_null() ? "" : body.dump();
    return a;
  };
  auto token = [](Json claims) { return makeToken(claims); };
  auto accepted = [&](const std::string& authkey) {
    return answer(200, Json{{"message", "ok"}, {"success", true}, {"authkey", authkey}, {"status", "200"}});
  };
  // The first row scripts nothing: the store itself turns down "demo" with "wrong". The other rows
  // queue one answer for the next login request.
  const Row rows[] = {
      {"wrong password", [](LoginTest&) {}, "Invalid username or password."},
      {"refused without a text",
       [&](LoginTest& t) {
         t.store->scriptNext("login", answer(200, Json{{"success", false}}));
       },
       "Something went wrong!!"},
      {"empty body", [&](LoginTest& t) { t.store->scriptNext("login", answer(200, nullptr)); },
       "Something went wrong!!"},
      {"HTTP 500",
       [&](LoginTest& t) {
         t.store->scriptNext("login", answer(500, Json{{"message", "x"}}));
       },
       "Error Connecting with the server, please try again later."},
      {"accepted without a token",
       [&](LoginTest& t) {
         t.store->scriptNext("login", answer(200, Json{{"success", true}}));
       },
       "Something went wrong!!"},
      {"a token of two segments", [&](LoginTest& t) { t.store->scriptNext("login", accepted("a.b")); },
       "Something went wrong!!"},
      {"claims that are no JSON",
       [&](LoginTest& t) { t.store->scriptNext("login", accepted("a." + base64Url("{id:") + ".c")); },
       "Something went wrong!!"},
      {"claims without an id",
       [&](LoginTest& t) {
         t.store->scriptNext("login", accepted(token(Json{{"username", "x"}})));
       },
       "Something went wrong!!"},
      {"an id as a text",
       [&](LoginTest& t) {
         t.store->scriptNext("login", accepted(token(Json{{"id", "12"}})));
       },
       "Something went wrong!!"},
      {"an id with a fraction",
       [&](LoginTest& t) {
         t.store->scriptNext("login", accepted(token(Json{{"id", 7.5}})));
       },
       "Something went wrong!!"},
      {"the id of nobody",
       [&](LoginTest& t) {
         t.store->scriptNext("login", accepted(token(Json{{"id", 0}})));
       },
       "Something went wrong!!"},
      {"a negative id",
       [&](LoginTest& t) {
         t.store->scriptNext("login", accepted(token(Json{{"id", -3}})));
       },
       "Something went wrong!!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    newRow();
    // Queued after newRow() and before the page opens, so the answer is waiting when signIn()
    // sends the request.
    row.script(*this);
    start("/login");
    type("demo", "wrong");
    signIn();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    // The whole list is compared, so a second notice for the same failure fails the row too.
    EXPECT_EQ(notices(), std::vector<std::string>{row.notice});
    EXPECT_FALSE(page().loading());
    // What was typed stays in the form, so the cashier can correct it and try again.
    EXPECT_EQ(page().card().userName().text(), "demo");
    EXPECT_EQ(page().card().password().text(), "wrong");
    EXPECT_TRUE(nothingStored());
    EXPECT_EQ(topName(), "/login");
    // The configuration request needs a stored token and id, so a failed sign-in must not send
    // one.
    EXPECT_TRUE(requestsTo("get-config").empty());
  }
}

// Claims that carry the answer envelope's members: none of them reaches the settings file.
TEST_F(LoginTest, TheStoredUserKeepsNoneOfTheTokensEnvelopeMembers) {
  const std::string secret = "authkey-in-the-claims";
  // The id 9.0 is a whole number written as a float: it is accepted and stored as "9", unlike the
  // 7.5 in the table of failures.
  Json claims{{"id", 9.0},          {"username", "eve"}, {"authkey", secret}, {"session_id", "s-1"},
              {"message", "hello"}, {"status", "ok"},    {"success", true}};
  fake_store::ScriptedAnswer a;
  a.body = Json{{"success", true}, {"authkey", makeToken(claims)}}.dump();
  store->scriptNext("login", a);
  start("/login");
  type("demo", "demo-pass");
  signIn();
  ASSERT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; }));
  auto& s = appStoragePref();
  EXPECT_EQ(s.getUserId(), "9");
  ASSERT_TRUE(s.getUserData());
  EXPECT_EQ(s.getUserData()->username, "eve");
  // Compares just the envelope part of the user with a default one, so a member left over from the
  // claims shows up as a difference.
  EXPECT_EQ(static_cast<const BaseModel&>(*s.getUserData()), BaseModel{});
  // Pending writes go to disk first; otherwise the searches below could pass on a file that does
  // not hold the user yet.
  s.flushPending();
  const std::string file = readFile(documentsFolder() + "/customerStorage.gs");
  EXPECT_EQ(file.find(secret), std::string::npos);
  EXPECT_EQ(file.find("s-1"), std::string::npos);
}

TEST_F(LoginTest, InstallationSettingsProblemsShowOnTheCardAndTheFormStillOpens) {
  const std::string path = installationSettingsPath();
  struct Case {
    const char* what;
    std::optional<std::string> content;  // nothing: no file
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "The installation settings file " + path + " is missing"},
      {"not JSON", "{\"storeUrl\": ", "The installation settings in " + path + " are not JSON."},
      {"not an object", "[1]", "The installation settings in " + path + " are not a JSON object."},
      {"a member of the wrong type", R"({"storeUrl":"http://x/","userName":7})",
       "\"userName\" in " + path + " is not a text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newRow();
    // remove() takes a missing file without an error, so each case starts with no settings file
    // and writes its own if it has one.
    std::filesystem::remove(path);
    if (c.content) writeFile(path, *c.content);
    start("/login");
    Gtk::Widget* problem = byName("installationProblem");
    ASSERT_NE(problem, nullptr);
    // Finding the text at position 0 is a test for a prefix: the card may say more after the
    // expected words.
    EXPECT_EQ(textOf(*problem).rfind(c.problem, 0), 0u) << textOf(*problem);
    EXPECT_TRUE(byName("signInButton")->is_visible());
    EXPECT_TRUE(byName("loginUserName")->is_visible());
  }
  // After another newRow() the card must show no problem, so the last bad file leaves nothing
  // behind.
  newRow();
  start("/login");
  EXPECT_EQ(byName("installationProblem"), nullptr);
}

// A session file and backup that could not be kept at start: the cashier is told once.
TEST_F(LoginTest, ALostSessionIsToldOnceOnTheSignInPage) {
  // Closed so that init() reads the files again instead of going on with the open container. Both
  // files are cut-off JSON, so the backup cannot stand in for the main one.
  KvStore::shared().close("customerStorage");
  writeFile(documentsFolder() + "/customerStorage.gs", R"({"isLogin":tr)");
  writeFile(documentsFolder() + "/customerStorage.bak", "{");
  await(appStoragePref().init());
  start("/login");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(),
            std::vector<std::string>{"The saved session could not be read. Please sign in again."});
  // It stays until the cashier closes it.
  advance(Millis(10000));
  settle();
  ASSERT_EQ(notices().size(), 1u);
  click(*findByName(*AlertMessage::liveNotices()[0], "noticeClose"));
  advance(Millis(300));
  ASSERT_TRUE(waitFor([&] { return notices().empty(); }));
  start("/login");
  settle();
  EXPECT_TRUE(notices().empty()) << "told once";
}

TEST_F(LoginTest, AnUnreachableServerShowsTheClientsMessage) {
  writeInstallation("http://127.0.0.1:1/");
  start("/login");
  type("demo", "demo-pass");
  signIn();
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  // The client's text depends on the kind of failure, so the test only asks that it is neither
  // empty nor the general message.
  EXPECT_NE(notices()[0], "Something went wrong!!");
  EXPECT_FALSE(notices()[0].empty());
  EXPECT_TRUE(nothingStored());
}

TEST_F(LoginTest, AFailedConfigurationStillSignsIn) {
  fake_store::ScriptedAnswer failed;
  failed.status = 500;
  failed.body = "{}";
  store->scriptNext("get-config", failed);
  // Read before the sign-in: when no configuration arrives, the theme must not be announced as
  // changed.
  int bumps = ZelmarTheme::themeNotifier().value();
  start("/login");
  type("demo", "demo-pass");
  signIn();
  ASSERT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; }));
  EXPECT_TRUE(appStoragePref().isLoggedIn());
  EXPECT_FALSE(appStoragePref().getThemeColors());
  EXPECT_EQ(ZelmarTheme::themeNotifier().value(), bumps);
}

TEST_F(LoginTest, ReturnWhileLoadingSendsOneRequest) {
  start("/login");
  type("demo", "demo-pass");
  // Key presses go to the focused widget, so the password editor takes the focus first.
  page().card().password().editor().grab_focus();
  settle();
  // Three presses in a row: the first sends, the others meet a busy form or the loader.
  pressKey("Return");
  pressKey("Return");
  pressKey("Return");
  ASSERT_TRUE(waitFor([&] { return topName() == "/posDashboardScreen"; }));
  EXPECT_EQ(requestsTo("login").size(), 1u);
}

TEST_F(LoginTest, TheBrandPanelNeedsEightHundredPixels) {
  // 800 is the first width that counts as wide and 799 the last that does not, so both sides of
  // the limit are tried.
  start("/login", {}, 800, 640);
  EXPECT_TRUE(page().layout().wide());
  // A container sets the child-visible flag on its children; the panel's own visible flag can stay
  // on while the layout keeps it off the screen.
  EXPECT_TRUE(byName("desktopBrandPanel")->get_child_visible());
  shoot("login-wide-light");
  setDark(true);
  shoot("login-wide-dark");
  window->window().resize(799, 640);
  // The resize takes effect later, through the main loop, so the layout is polled.
  ASSERT_TRUE(waitFor([&] { return !page().layout().wide(); }));
  EXPECT_FALSE(byName("desktopBrandPanel")->get_child_visible());
  shoot("login-narrow-dark");
  setDark(false);
  shoot("login-narrow-light");
  window->window().resize(1000, 640);
  ASSERT_TRUE(waitFor([&] { return page().layout().wide(); }));
  // The card keeps to 440 pixels.
  EXPECT_LE(byName("desktopCard")->get_allocated_width(), 440);
}

TEST_F(LoginTest, PrefillsFromTheInstallationSettings) {
  writeInstallation(store->storeUrl(), "demo", "demo-pass");
  start("/login");
  EXPECT_EQ(page().card().userName().text(), "demo");
  EXPECT_EQ(page().card().password().text(), "demo-pass");
  EXPECT_TRUE(page().card().password().obscured());
}

TEST_F(LoginTest, LostPasswordOpensTheStorePage) {
  start("/login");
  click(*byName("lostPasswordButton"));
  settle();
  ASSERT_EQ(urlOpener().opened, std::vector<std::string>{store->storeUrl() + "my-account/lost-password/"});
  // When the link cannot be opened, the failure goes to the console and the cashier sees no
  // notice.
  urlOpener().canOpen = false;
  click(*byName("lostPasswordButton"));
  ASSERT_TRUE(waitFor([&] { return consoleHas("Could not launch "); }));
  EXPECT_TRUE(notices().empty());
}

// Connecting here leads to the other sign-in page, which replaces this one, without a request to
// the store.
TEST_F(LoginTest, SecondSignInPageTogglesAndConnects) {
  start("/posLoginPage");
  auto* page = dynamic_cast<PosLoginPage*>(top());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->rememberMe());
  click(*byName("rememberMe"));
  settle();
  EXPECT_TRUE(page->rememberMe());
  shoot("second-sign-in-light");
  auto* password = dynamic_cast<Gtk::Entry*>(byName("connectPassword"));
  EXPECT_FALSE(password->get_visibility());
  click(*byName("connectButton"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/login"; }));
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_TRUE(store->received().empty());
}

}  // namespace

namespace {

// The real dashboard after SIGN IN: the time from the tap to the dashboard's first frame, as
// the cashier waits for it, printed (a figure for the record, not a limit the test sets).
class SignInToDashboardTest : public ScreensTest {};

TEST_F(SignInToDashboardTest, TheDashboardIsDrawnAfterSignIn) {
  start("/login");
  auto* login = dynamic_cast<LoginScreen*>(top());
  ASSERT_TRUE(login);
  login->card().userName().setText("demo");
  login->card().password().setText("demo-pass");
  settle();
  // The first window frame drawn with the dashboard on top.
  std::optional<std::chrono::steady_clock::time_point> drawn;
  // The final `true` connects after the default handler, so the time is taken once the window's
  // content has been drawn. Returning false lets the emission go on, and `drawn` keeps the first
  // time.
  sigc::connection frame = root().signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        if (!drawn && topName() == "/posDashboardScreen") drawn = std::chrono::steady_clock::now();
        return false;
      },
      true);
  // From the click itself: the harness's pointer moves and waits before it are not the cashier's.
  std::optional<std::chrono::steady_clock::time_point> tapped;
  auto* signIn = dynamic_cast<Gtk::Button*>(byName("signInButton"));
  ASSERT_TRUE(signIn);
  sigc::connection tap = signIn->signal_clicked().connect([&] {
    if (!tapped) tapped = std::chrono::steady_clock::now();
  });
  click(*signIn);
  ASSERT_TRUE(waitFor([&] { return drawn.has_value(); }));
  // The handlers write to local variables, so they are disconnected once both times are taken.
  frame.disconnect();
  tap.disconnect();
  ASSERT_TRUE(tapped.has_value());
  const double millis = std::chrono::duration<double, std::milli>(*drawn - *tapped).count();
  std::printf("sign_in_to_dashboard_ms %.1f\n", millis);
  EXPECT_TRUE(appStoragePref().isLoggedIn());
  // The dashboard came once the token was in the desktop's secret store.
  EXPECT_EQ(await(secrets::lookupToken()), appStoragePref().getJWTToken());
}

}  // namespace
