// The REST client's machinery against the loopback store and misbehaving raw servers, over
// real sockets: headers, decoding and result kinds, the 401 rule, bad statuses, the three
// time-outs, the certificate check, cookies through the hooks and the request log.

#include "NetworkManger/api_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_store.h"
#include "net_support.h"
#include "platform/async/clock.h"
#include "support/console_capture.h"
#include "support/test_env.h"

using namespace till;
using namespace std::chrono_literals;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;

namespace {

// Joined directly to the store's address, which ends in a slash, and followed directly by an
// endpoint name such as "login". Hence no slash in front and one at the end.
const std::string kPrefix = "wp-json/pos/v1/";

// Gives each test a loopback store, a cookie jar in a temporary folder and a console capture.
// Logging, the session handler and the clock belong to the whole process, so SetUp and TearDown
// must bring them back to a known state or one test would affect the next.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.listen();
    setRequestLogging(false);
    // The handler holds this fixture's address, so TearDown has to remove it before the fixture is
    // destroyed.
    setSessionExpiredHandler([this] { ++expiredCalls; });
  }
  void TearDown() override {
    // Lets callbacks still waiting in the main loop run while the objects they use exist. It comes
    // before the handler and clock are reset and gives up after 200 ms.
    test::runUntil([] { return !g_main_context_pending(nullptr); }, 200ms);
    setSessionExpiredHandler({});
    // Drops a fake clock that a derived fixture may have installed.
    setClock(nullptr);
  }

  // Clients made in one test share the jar, so a cookie received by one is sent by the next.
  std::unique_ptr<ApiConnection> client(const std::string& token = "", ApiClientOptions options = {}) {
    return std::make_unique<ApiConnection>(store.storeUrl() + kPrefix, token, jar, options);
  }
  std::unique_ptr<ApiConnection> clientAt(const std::string& base, ApiClientOptions options = {}) {
    return std::make_unique<ApiConnection>(base, "", jar, options);
  }
  ApiAnswer post(ApiConnection& c, const std::string& path, const Json& body = Json::object()) {
    // Turns the main loop until the task ends, and passes its exception on to the test.
    return test::await(c.postJson(path, body));
  }
  // Hands back the error as a value so that a test can check several of its properties. If the
  // request succeeds, it records a failure and returns a placeholder error, which lets the calling
  // test carry on.
  ApiError postFails(ApiConnection& c, const std::string& path, const Json& body = Json::object()) {
    try {
      post(c, path, body);
    } catch (const ApiError& e) {
      return e;
    }
    ADD_FAILURE() << "the request to " << path << " did not fail";
    return ApiError(ApiErrorKind::other, "none");
  }
  void script(const std::string& path, int status, std::string type, std::string body,
              std::vector<std::pair<std::string, std::string>> headers = {}) {
    // Applies to the next request for this path; later ones get the store's own answer again.
    store.scriptNext(path, ScriptedAnswer{status, std::move(type), std::move(body), std::move(headers)});
  }
  bool consoleHas(const std::string& text) const {
    for (const auto& l : console.lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Declared before the jar, which takes its path from it. Members are destroyed in reverse order,
  // so the folder also outlives the jar.
  test::TempDir folder;
  std::shared_ptr<http::PersistCookieJar> jar =
      std::make_shared<http::PersistCookieJar>(folder.file(".cookies"));
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  test::ConsoleCapture console;
  int expiredCalls = 0;
};

TEST_F(ConnectionTest, SendsJsonWithAnEmptyAuthKeyWhenThereIsNoToken) {
  auto c = client();
  Json body = Json::object();
  body["username"] = "demo";
  body["password"] = "demo-pass";
  body["user_type"] = "guest";
  ApiAnswer answer = post(*c, "login", body);
  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_EQ(answer.data.json()["success"], true);

  const auto& req = store.received().back();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "login");
  // The header must be present even when there is no token; an empty value and a missing header
  // are different things to the store.
  ASSERT_NE(req.header("authkey"), nullptr);
  EXPECT_EQ(*req.header("authkey"), "");
  EXPECT_EQ(req.contentType, "application/json");
  // The exact text can be compared because the JSON type writes keys in the order they were added
  // above.
  EXPECT_EQ(req.body, R"({"username":"demo","password":"demo-pass","user_type":"guest"})");
}

TEST_F(ConnectionTest, SendsTheTokenItWasBuiltWith) {
  std::string token = store.issueToken("demo");
  auto c = client(token);
  ApiAnswer answer = post(*c, "get-config", Json{{"logged_in_user_id", 1}});
  EXPECT_EQ(answer.data.json()["success"], true);
  // The header carries the token alone, with no scheme word in front.
  EXPECT_EQ(*store.received().back().header("authkey"), token);
}

// Decoding by content type, then each result kind's reading of the decoded value.
TEST_F(ConnectionTest, DecodesByMediaTypeAndAppliesTheResultKinds) {
  // Returns the JSON untouched, so that an error can only come from the result kind's own check
  // and not from a record reader.
  auto identity = [](const Json& j) { return j; };
  struct Case {
    std::string type, body;
    Json raw;
    const char* recordOrAbsent;  // "absent", "value", "error"
    const char* list;            // "value" or "error"
  };
  // JSON is recognised by text/json and a +json ending too, and parameters such as charset are
  // ignored. An empty JSON body decodes to null, and both null and an empty text count as absent.
  // A list passes only if its elements are objects, so [] passes and [1] fails. The invalid byte
  // in the last row becomes the three bytes of U+FFFD.
  const std::vector<Case> cases = {
      {"application/json; charset=UTF-8", "", nullptr, "absent", "error"},
      {"application/json", "{}", Json::object(), "value", "error"},
      {"application/json", "[]", Json::array(), "error", "value"},
      {"application/json", "[1]", Json::array({1}), "error", "error"},
      {"text/json", R"([{"a":1}])", Json::array({Json{{"a", 1}}}), "error", "value"},
      {"application/problem+json", R"({"a":1})", Json{{"a", 1}}, "value", "error"},
      {"text/html", "", "", "absent", "error"},
      {"text/html", "<p>hi</p>", "<p>hi</p>", "error", "error"},
      {"text/plain", "bad \xff byte", "bad \xEF\xBF\xBD byte", "error", "error"},
  };
  auto c = client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type + " / " + k.body);
    script("get-config", 200, k.type, k.body);
    ApiAnswer answer = post(*c, "get-config");
    // The raw kind imposes no shape, so it must succeed for every row.
    EXPECT_EQ(result::raw(answer).json(), k.raw);

    std::string got;
    try {
      got = result::recordOrAbsent(answer, identity) ? "value" : "absent";
    } catch (const ApiDecodingError&) {
      got = "error";
    }
    EXPECT_EQ(got, k.recordOrAbsent);
    try {
      // The returned list is not needed; only whether the call throws decides the outcome.
      result::listOf(answer, identity);
      got = "value";
    } catch (const ApiDecodingError&) {
      got = "error";
    }
    EXPECT_EQ(got, k.list);
  }
  // Text that claims to be JSON but does not parse fails in the request itself, before a result
  // kind is chosen.
  script("get-config", 200, "application/json", "{not json");
  EXPECT_THROW(post(*c, "get-config"), ApiDecodingError);
}

TEST_F(ConnectionTest, AListAnswersReaderRunsOffTheLoopWhileTheLoopTurns) {
  // The loop's passes are counted by a timer of its own; the reader waits until the loop
  // has made a few of them, which it could never see if it ran on the loop itself.
  std::atomic<int> passes = 0;
  // Ticks about every millisecond at high priority. It is given the address of a local variable,
  // so it has to be removed before this test returns.
  const guint counter = g_timeout_add_full(
      G_PRIORITY_HIGH, 1,
      [](gpointer count) -> gboolean {
        ++*static_cast<std::atomic<int>*>(count);
        return G_SOURCE_CONTINUE;
      },
      &passes, nullptr);
  const std::thread::id loopThread = std::this_thread::get_id();
  // Shared rather than captured by reference, so the reader's copy stays valid however long the
  // worker keeps it.
  auto seen = std::make_shared<std::pair<int, bool>>(0, false);
  script("get-products", 200, "application/json", R"([{"product_id":1}])");
  auto answer = test::await(client()->postJsonReadingList(
      "get-products", ApiConnection::bodyText(Json::object()),
      [seen, &passes, loopThread](std::string& text) {
        // Waits for three ticks counted from the reader's own start. On the loop's thread no tick
        // could arrive, so the wait would run out after ten seconds and leave a count of zero. The
        // time limit turns that into a failed check instead of a hang.
        const int from = passes;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (passes < from + 3 && std::chrono::steady_clock::now() < giveUp)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *seen = {passes - from, std::this_thread::get_id() != loopThread && text == R"([{"product_id":1}])"};
        return true;
      }));
  g_source_remove(counter);
  // The reader has finished by now, since await returned, so its notes can be read without a lock.
  EXPECT_GE(seen->first, 3);
  EXPECT_TRUE(seen->second);
  // The text went to the reader, and the answer itself carries no decoded data.
  EXPECT_TRUE(answer.data.isNull());
}

TEST_F(ConnectionTest, RecordKindFailsWithoutAValueAndListKeepsTheOrder) {
  auto identity = [](const Json& j) { return j; };
  auto c = client();
  script("get-config", 200, "application/json", "");
  // The same empty body that recordOrAbsent reports as absent is an error for the kind that
  // promises a record.
  EXPECT_THROW(result::record(post(*c, "get-config"), identity), ApiDecodingError);
  script("get-config", 200, "application/json", R"([{"n":2},{"n":1},{"n":3}])");
  auto list = result::listOf(post(*c, "get-config"), identity);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["n"], 2);
  EXPECT_EQ(list[2]["n"], 3);
}

TEST_F(ConnectionTest, Status401InTheBodyCallsTheHandlerAndStillDeliversTheAnswer) {
  auto c = client();
  struct Case {
    std::string body;
    int calls;
  };
  // Only a numeric status at the top of an object counts, and 401.0 equals 401. The row with 4010
  // shows that the whole number is compared, and the last that a list's elements are not searched.
  const std::vector<Case> cases = {
      {R"({"status":401,"message":"expired"})", 1},
      {R"({"status":401.0})", 1},
      {R"({"status":"401"})", 0},
      {R"({"status":4010})", 0},
      {R"([{"status":401}])", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    // Counter and console are cleared for each row, so the checks below see only that row's
    // request.
    expiredCalls = 0;
    console.clear();
    script("get-orders", 200, "application/json", k.body);
    ApiAnswer answer = post(*c, "get-orders");
    // The handler is an extra signal: the caller still receives the full answer and no exception.
    EXPECT_EQ(answer.data.json(), Json::parse(k.body));
    EXPECT_EQ(expiredCalls, k.calls);
    EXPECT_EQ(consoleHas("Unauthorized (401) detected in response.data"), k.calls == 1);
  }
  // The loopback store answers a stale token the same way.
  expiredCalls = 0;
  ApiAnswer stale = post(*client("stale-token"), "get-orders", Json{{"page", 0}});
  EXPECT_EQ(stale.data.json()["status"], 401);
  EXPECT_EQ(expiredCalls, 1);
}

TEST_F(ConnectionTest, StatusOutside200To299IsABadStatusWithTheAnswerAttached) {
  auto c = client();
  struct Case {
    int status;
    const char* cls;
  };
  // The message must contain both the number and its class. A 302 is reported as it stands, even
  // with a Location header, so redirects are not followed.
  for (const Case& k : std::vector<Case>{{401, "client error"},
                                         {404, "client error"},
                                         {500, "server error"},
                                         {302, "redirection"},
                                         {600, "non-standard"}}) {
    SCOPED_TRACE(k.status);
    script("get-orders", k.status, "application/json", R"({"status":401,"message":"no"})",
           {{"Location", "/elsewhere"}});
    ApiError e = postFails(*c, "get-orders");
    EXPECT_EQ(e.kind(), ApiErrorKind::badStatus);
    EXPECT_NE(std::string(e.what()).find(std::to_string(k.status)), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(k.cls), std::string::npos);
    // Guards the reads below, which need the answer to be attached.
    ASSERT_TRUE(e.answer().has_value());
    EXPECT_EQ(e.answer()->statusCode, k.status);
    EXPECT_EQ(e.answer()->data.json()["message"], "no");
  }
  // All the bodies above said status 401, yet the handler was not called: an answer that fails on
  // its HTTP status does not go through the body's 401 rule.
  EXPECT_EQ(expiredCalls, 0);
  // An unknown endpoint of the store is a 404 too.
  EXPECT_EQ(postFails(*c, "no-such-path").answer()->statusCode, 404);
}

TEST_F(ConnectionTest, ClosedPortIsAConnectionError) {
  int port;
  {
    // Opened only to obtain a port number. The server is destroyed at the end of this block, which
    // leaves a port where nothing listens.
    test::RawServer gone(test::RawServer::Mode::silent);
    port = gone.port();
  }
  auto c = clientAt("http://127.0.0.1:" + std::to_string(port) + "/" + kPrefix);
  ApiError e = postFails(*c, "login");
  EXPECT_EQ(e.kind(), ApiErrorKind::connectionError);
  EXPECT_FALSE(std::string(e.what()).empty());
  // The connection was refused, so the store cannot have acted on the request.
  EXPECT_FALSE(e.mayHaveReached());
  EXPECT_TRUE(e.unreachable());
  // A name that is not found: unreachable as well.
  auto unnamed = clientAt("http://no-such-store.invalid/" + std::string(kPrefix));
  // The .invalid domain is reserved and never resolves, so this fails the same way on any network.
  EXPECT_TRUE(postFails(*unnamed, "login").unreachable());
}

// The watchdogs run on the process clock, so a fake clock drives them to the second.
class TimeoutTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // Installed after the base set-up and before a client exists, so the watchdogs of every
    // request in the test follow the fake time. The base TearDown removes it.
    setClock(fake);
  }
  // Starts a request, lets the loop settle, then moves time in two steps.
  ApiErrorKind kindAfter(ApiConnection& c, const std::string& body, Millis quiet, Millis fatal,
                         const std::function<bool()>& settled) {
    Json j = Json::object();
    j["data"] = body;
    Task<ApiAnswer> t = c.postJson("create-order", j);
    // Time may move only after the server has seen the request reach the stage under test;
    // otherwise the watchdog in question might not be running yet.
    EXPECT_TRUE(test::runUntil(settled));
    test::runUntil([] { return !g_main_context_pending(nullptr); }, 100ms);
    // The first step stops just short of the limit and must change nothing; the second crosses it.
    // With 29.9 s and 0.2 s, the request must be alive at 29.9 s and over at 30.1 s.
    fake->advance(quiet);
    test::runUntil([] { return !g_main_context_pending(nullptr); }, 100ms);
    EXPECT_FALSE(t.done()) << "failed before its limit";
    fake->advance(fatal);
    EXPECT_TRUE(test::runUntil([&] { return t.done(); }));
    try {
      // Rethrows the request's error, whose kind is what the caller wants.
      t.result();
    } catch (const ApiError& e) {
      return e.kind();
    }
    ADD_FAILURE() << "the request did not fail";
    return ApiErrorKind::other;
  }
  std::shared_ptr<FakeClock> fake = std::make_shared<FakeClock>();
};

TEST_F(TimeoutTest, TlsHandshakeThatNeverCompletesIsAConnectionTimeoutAfter30s) {
  // This server accepts the connection but never answers, so the TCP part succeeds and the TLS
  // handshake waits for ever. That wait still counts as connecting, not as receiving.
  test::RawServer server(test::RawServer::Mode::silent);
  auto c = clientAt("https://127.0.0.1:" + std::to_string(server.port()) + "/" + kPrefix);
  EXPECT_EQ(kindAfter(*c, "{}", 29'900ms, 200ms, [&] { return server.accepted() == 1; }),
            ApiErrorKind::connectionTimeout);
}

TEST_F(TimeoutTest, BodyThatIsNeverReadIsASendTimeoutAfter30s) {
  test::RawServer server(test::RawServer::Mode::silent);
  auto c = clientAt("http://127.0.0.1:" + std::to_string(server.port()) + "/" + kPrefix);
  // 64 MiB is far more than the socket buffers hold, so sending gets stuck when the other side
  // does not read. A small body would fit into the buffers and count as sent.
  std::string big(64 * 1024 * 1024, 'x');
  EXPECT_EQ(kindAfter(*c, big, 29'900ms, 200ms, [&] { return server.accepted() == 1; }),
            ApiErrorKind::sendTimeout);
}

TEST_F(TimeoutTest, AnswerHeadAfter61sIsAReceiveTimeout) {
  test::RawServer server(test::RawServer::Mode::readForever);
  auto c = clientAt("http://127.0.0.1:" + std::to_string(server.port()) + "/" + kPrefix);
  // Must still be waiting at 59.9 s and have given up by 61.0 s. The request counts as sent once
  // the server has read some of it, which is why that is awaited first.
  EXPECT_EQ(kindAfter(*c, "{}", 59'900ms, 1'100ms, [&] { return server.bytesRead() > 0; }),
            ApiErrorKind::receiveTimeout);
}

TEST_F(TimeoutTest, BodyThatStallsAfterItsFirstPartIsAReceiveTimeout) {
  // The head promises 100 bytes and only five follow, so the answer has begun but stays
  // incomplete.
  test::RawServer server(
      test::RawServer::Mode::headThenStall,
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":");
  auto c = clientAt("http://127.0.0.1:" + std::to_string(server.port()) + "/" + kPrefix);
  EXPECT_EQ(kindAfter(*c, "{}", 59'900ms, 200ms, [&] { return server.bytesRead() > 0; }),
            ApiErrorKind::receiveTimeout);
}

// A store that trickles its answer a byte at a time keeps each receive watchdog quiet; the
// whole-request deadline (twice the receive time-out) ends it as a receive time-out, an
// outcome the store may have acted on.
TEST_F(TimeoutTest, ATrickledAnswerEndsAtTheWholeRequestDeadline) {
  test::RawServer server(test::RawServer::Mode::headThenStall,
                         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
  auto c = clientAt("http://127.0.0.1:" + std::to_string(server.port()) + "/" + kPrefix);
  Json j = Json::object();
  j["data"] = "{}";
  Task<ApiAnswer> t = c->postJson("create-order", j);
  ASSERT_TRUE(test::runUntil([&] { return server.bytesRead() > 0; }));
  auto idle = [] { test::runUntil([] { return !g_main_context_pending(nullptr); }, 100ms); };
  idle();
  // Each byte arrives 50 s after the last sign of life, inside the 60 s receive limit, so the
  // request is alive at 50 s and at 100 s.
  for (int i = 0; i < 2; ++i) {
    fake->advance(50'000ms);
    server.send(" ");
    idle();
    EXPECT_FALSE(t.done()) << "ended after " << (i + 1) * 50 << " s";
  }
  // Only 20.1 s have passed since the last byte, so the receive watchdog cannot be what ends the
  // request; the deadline of 120 s is.
  fake->advance(20'100ms);  // 120.1 s since it was sent
  ASSERT_TRUE(test::runUntil([&] { return t.done(); }));
  try {
    t.result();
    ADD_FAILURE() << "the request did not fail";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.kind(), ApiErrorKind::receiveTimeout);
    // The store had already begun to answer, so the caller must not assume that nothing happened
    // there.
    EXPECT_TRUE(e.mayHaveReached());
  }
}

TEST_F(TimeoutTest, LimitsCanBeShortened) {
  test::RawServer server(test::RawServer::Mode::readForever);
  ApiClientOptions options;
  // Only the receive limit is changed; the steps of 1.9 s and 0.2 s fall on either side of it.
  options.timeouts.receive = 2'000ms;
  auto c = clientAt("http://127.0.0.1:" + std::to_string(server.port()) + "/" + kPrefix, options);
  EXPECT_EQ(kindAfter(*c, "{}", 1'900ms, 200ms, [&] { return server.bytesRead() > 0; }),
            ApiErrorKind::receiveTimeout);
}

class TlsTest : public ConnectionTest {
 protected:
  // Does not call the base version: the plain store stays closed and no session handler is set.
  // The base TearDown still runs afterwards.
  void SetUp() override {
    setRequestLogging(false);
    tlsStore.listen(0, certificate.certFile, certificate.keyFile);
  }
  // Declared before the store that uses its files, so it is created first and destroyed last.
  test::SelfSignedCertificate certificate;
  FakeStore tlsStore{FakeStore::loadData(FakeStore::demoDataPath())};
};

TEST_F(TlsTest, AnUntrustedCertificateIsRejectedWithOneConsoleLine) {
  auto c = clientAt(tlsStore.storeUrl() + kPrefix);
  ApiError e = postFails(*c, "login");
  EXPECT_EQ(e.kind(), ApiErrorKind::other);
  EXPECT_FALSE(e.unreachable());  // the store answered; its TLS failed: a refusal, not kept
  EXPECT_EQ(std::count(console.lines().begin(), console.lines().end(), "#############host:127.0.0.1"), 1);
  // The refusal comes during the handshake, before any HTTP request is sent, so the token and body
  // never leave the client.
  EXPECT_TRUE(tlsStore.received().empty());
}

TEST_F(TlsTest, ATrustedCertificateWorksAndSecureCookiesTravelOnlyOverHttps) {
  ApiClientOptions trusted;
  // The certificate is self-signed, so naming it as its own authority is enough for the check to
  // pass.
  trusted.trustedCaFile = certificate.certFile;
  auto secure = clientAt(tlsStore.storeUrl() + kPrefix, trusted);
  tlsStore.scriptNext("get-config", ScriptedAnswer{200,
                                                   "application/json",
                                                   "{}",
                                                   {{"Set-Cookie", "sec=1; Path=/; Secure"},
                                                    {"Set-Cookie", "plain=2; Path=/"}}});
  // The first request only collects the two cookies; the second is the one that must send them
  // back.
  post(*secure, "get-config");
  post(*secure, "get-config");
  ASSERT_NE(tlsStore.received().back().header("cookie"), nullptr);
  EXPECT_EQ(*tlsStore.received().back().header("cookie"), "sec=1; plain=2");
  EXPECT_TRUE(console.lines().empty() || !consoleHas("#############host:"));

  // The same host over plain http gets only the plain cookie.
  FakeStore plainStore{FakeStore::loadData(FakeStore::demoDataPath())};
  plainStore.listen();
  post(*clientAt(plainStore.storeUrl() + kPrefix), "get-config");
  ASSERT_NE(plainStore.received().back().header("cookie"), nullptr);
  EXPECT_EQ(*plainStore.received().back().header("cookie"), "plain=2");
}

TEST_F(ConnectionTest, CookiesOfAnAnswerAreSentBackAndStoredForRedirectTargets) {
  auto c = client();
  Json body{{"username", "demo"}, {"password", "demo-pass"}, {"user_type", "guest"}};
  post(*c, "login", body);
  post(*c, "get-config");
  const std::string* cookie = store.received().back().header("cookie");
  ASSERT_NE(cookie, nullptr);
  // Finding the name at position 0 means the header starts with it; the value differs from login
  // to login.
  EXPECT_EQ(cookie->rfind("pos_session=", 0), 0u);

  // A redirect's cookies are kept for the address it points to as well, on the store's own
  // host only: a Location elsewhere plants nothing there.
  script("logout", 302, "text/html", "",
         {{"Set-Cookie", "moved=1"},
          {"Location", "http://shop.example/account/home"},
          {"Location", "/account/home"}});
  EXPECT_EQ(postFails(*c, "logout").kind(), ApiErrorKind::badStatus);
  EXPECT_EQ(jar->cookieHeader("http://shop.example/account/x"), "");
  // The cookie names no path, so it takes the folder of the address it is stored for. It is found
  // under /account only because the redirect's target was counted as well as the request's own
  // address.
  EXPECT_EQ(jar->cookieHeader(store.storeUrl() + "account/x").find("moved=1"), 0u);
}

TEST_F(ConnectionTest, DamagedHostCookieFileFailsOnlyThatRequest) {
  auto c = client();
  script("get-config", 200, "application/json", "{}", {{"Set-Cookie", "a=1; Path=/"}});
  post(*c, "get-config");
  test::writeFile(jar->directory() + "/127.0.0.1", "{damaged");

  // A second jar on the same folder has nothing in memory yet, so it has to read the damaged file.
  auto fresh = std::make_shared<http::PersistCookieJar>(folder.file(".cookies"));
  ApiConnection second(store.storeUrl() + kPrefix, "", fresh, {});
  ApiError e = postFails(second, "get-config");
  EXPECT_EQ(e.kind(), ApiErrorKind::cookieFailure);
  EXPECT_STREQ(e.what(), "Failed to load cookies for the request.");
  // The unreadable file is deleted on failure. That is why the next request goes through, though
  // without the cookies the file held.
  EXPECT_FALSE(std::filesystem::exists(jar->directory() + "/127.0.0.1"));
  EXPECT_EQ(post(second, "get-config").statusCode, 200);
}

TEST_F(ConnectionTest, CookiesThatCannotBeStoredAreReportedAndTheAnswerStillArrives) {
  auto c = client();
  post(*c, "get-config");  // starts the jar: its folder exists now
  // A folder with something in it now stands where the jar wants to put its file, so storing fails
  // while the request itself can proceed.
  std::filesystem::create_directories(jar->directory() +
                                      "/127.0.0.1/blocked");  // the host file cannot be replaced
  script("create-order", 200, "application/json", R"({"order_id":7})", {{"Set-Cookie", "a=1; Path=/"}});
  ApiAnswer answer = post(*c, "create-order", Json{{"data", "{}"}});
  // The order exists at the store by now, so a cookie problem must not hide its id from the
  // caller.
  EXPECT_EQ(answer.data.json()["order_id"], 7);
  EXPECT_TRUE(consoleHas("Failed to store the answer's cookies"));
}

TEST_F(ConnectionTest, RequestLogShowsMethodPathAndStatusButNoSecret) {
  setRequestLogging(true);
  auto c = client();
  post(*c, "login", Json{{"username", "demo"}, {"password", "demo-pass"}, {"user_type", "guest"}});
  std::string token = store.received().empty() ? "" : "";
  auto c2 = client(store.issueToken("demo"));
  // Plants recognisable secrets in the answer's body and in its cookie, so the search below has
  // something definite to look for.
  script("get-config", 200, "application/json", R"({"authkey":"answer-secret"})",
         {{"Set-Cookie", "sess=cookie-secret; Path=/"}});
  post(*c2, "get-config", Json{{"logged_in_user_id", 1}});
  // Repeated because this time the cookie is sent along, which puts the secret in the request's
  // headers as well.
  post(*c2, "get-config", Json{{"logged_in_user_id", 1}});
  // A failing answer is logged too, and its body repeats the password.
  script("get-orders", 500, "application/json", R"({"password":"demo-pass"})");
  postFails(*c2, "get-orders");

  EXPECT_TRUE(consoleHas("POST login 200"));
  EXPECT_TRUE(consoleHas("POST get-config 200"));
  EXPECT_TRUE(consoleHas("POST get-orders 500"));
  const std::string* sent = store.received().back().header("authkey");
  ASSERT_NE(sent, nullptr);
  // Searches each captured line for the password, the planted answer values, the token just sent
  // and the session cookie's name.
  for (const auto& line : console.lines()) {
    SCOPED_TRACE(line);
    for (const std::string& secret : {std::string("demo-pass"), std::string("answer-secret"),
                                      std::string("cookie-secret"), *sent, std::string("pos_session")}) {
      EXPECT_EQ(line.find(secret), std::string::npos);
    }
    EXPECT_EQ(line.find("eyJ"), std::string::npos);  // no token of the login answer
  }
  // Turned off again because the setting is process-wide. Should an assertion leave the test
  // early, the next SetUp does the same.
  setRequestLogging(false);
}

}  // namespace
