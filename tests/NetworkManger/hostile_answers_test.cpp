// The REST client against servers that answer badly on purpose: nesting past the JSON depth
// limit, answers cut short or with garbled chunk framing, answers too large before and after
// content decoding, and answers whose decoded tree would be too large.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NetworkManger/api_connection.h"
#include "fake_store.h"
#include "platform/json_text.h"
#include "support/bad_answer_server.h"
#include "support/console_capture.h"
#include "support/reporting_child.h"
#include "support/resident_memory.h"
#include "support/test_env.h"

using namespace till;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;
using test::BadAnswerServer;
using Json = nlohmann::ordered_json;

namespace {

const std::string kHostilePrefix = "wp-json/pos/v1/";

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class HostileAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override { setRequestLogging(false); }

  std::unique_ptr<ApiConnection> clientAt(const std::string& storeUrl, ApiClientOptions options = {}) {
    return std::make_unique<ApiConnection>(storeUrl + kHostilePrefix, "", jar, options);
  }
  // The failure of one request; the answer when it did not fail is a test failure.
  static ApiError failure(ApiConnection& c, const std::string& path = "get-config") {
    try {
      test::await(c.postJson(path, Json::object()));
    } catch (const ApiError& e) {
      return e;
    }
    ADD_FAILURE() << "the request did not fail as a request";
    return ApiError(ApiErrorKind::other, "none");
  }

  test::TempDir folder;
  std::shared_ptr<http::PersistCookieJar> jar =
      std::make_shared<http::PersistCookieJar>(folder.file(".cookies"));
  test::ConsoleCapture console;  // the refusals' lines stay off the output
};

TEST_F(HostileAnswerTest, NestingPastTheDepthLimitIsADecodingErrorNotACrash) {
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  store.listen();
  auto c = clientAt(store.storeUrl());
  struct Case {
    std::size_t levels;
    bool decodes;
  };
  for (const Case& k : std::vector<Case>{{511, true}, {512, true}, {513, false}, {100'000, false}}) {
    SCOPED_TRACE(k.levels);
    store.scriptNext("get-products-id", ScriptedAnswer{200, "application/json", nested(k.levels), {}});
    Task<ApiAnswer> t = c->postJson("get-products-id", Json::object());
    if (k.decodes) {
      EXPECT_TRUE(result::raw(test::await(t)).isArray());
    } else {
      EXPECT_THROW(test::await(t), ApiDecodingError);
    }
  }
  // An error answer that nests too deeply still arrives as a bad status, with its text.
  store.scriptNext("get-products-id", ScriptedAnswer{500, "application/json", nested(100'000), {}});
  ApiError e = failure(*c, "get-products-id");
  EXPECT_EQ(e.kind(), ApiErrorKind::badStatus);
  ASSERT_TRUE(e.answer());
  EXPECT_TRUE(e.answer()->data.isString());
}

TEST_F(HostileAnswerTest, AnAnswerCutShortIsAConnectionErrorNeverAnAnswer) {
  const std::string json = "Content-Type: application/json";
  struct Case {
    const char* what;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"fewer bytes than the Content-Length",
       BadAnswerServer::head(200, {json, "Content-Length: 100"}) + R"({"success":true})"},
      {"an empty body under a Content-Length", BadAnswerServer::head(200, {json, "Content-Length: 20"})},
      {"fewer bytes than the Content-Length, closing as announced",
       BadAnswerServer::head(200, {json, "Content-Length: 100", "Connection: close"}) +
           R"({"success":true})"},
      {"chunked and closed before the first chunk",
       BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked", "Connection: close"})},
      {"chunked without its last chunk",
       BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked"}) + "10\r\n{\"success\":true}\r\n"},
      {"chunked with a chunk cut short",
       BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked"}) + "40\r\n{\"success\":true}"},
      {"chunked with a garbled chunk size",
       BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked"}) + "zz\r\n{}\r\n0\r\n\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BadAnswerServer server(k.answer);
    auto c = clientAt(server.url());
    EXPECT_EQ(failure(*c).kind(), ApiErrorKind::connectionError);
  }
  // Whole answers are answers: the connection kept open, or closed as announced.
  const std::string chunks = "10\r\n{\"success\":true}\r\n0\r\n\r\n";
  const std::vector<std::pair<std::string, BadAnswerServer::After>> whole = {
      {BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked"}) + chunks,
       BadAnswerServer::After::stall},
      {BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked", "Connection: close"}) + chunks,
       BadAnswerServer::After::close},
      {BadAnswerServer::head(200, {json, "Content-Length: 16", "Connection: close"}) + R"({"success":true})",
       BadAnswerServer::After::close},
  };
  for (const auto& [answer, after] : whole) {
    SCOPED_TRACE(answer);
    BadAnswerServer server(answer, after);
    EXPECT_EQ(test::await(clientAt(server.url())->postJson("get-config", Json::object())).data.json(),
              Json({{"success", true}}));
  }
}

// A chunk-size line that is not hexadecimal is a last chunk to libsoup, which then skips the
// rest as trailers: whether the server closes or stalls, and wherever the line stands, the
// client must not take what came before it for the whole answer. Which check notices it
// depends on how the bytes and the close arrive (seen once in CI on two busy cores): ours at
// the end of the body, libsoup's own when the close comes inside a line, or, on a connection
// kept open, the receive time-out. Each refuses the answer.
TEST_F(HostileAnswerTest, AGarbledChunkSizeLineIsAConnectionErrorWhateverTheConnectionDoes) {
  const std::string json = "Content-Type: application/json";
  const std::string body = "{\"success\":true,\"data\":[1,2,3]}";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  struct Shape {
    const char* what;
    std::string framing;
  };
  const std::vector<Shape> shapes = {
      {"first", "zz\r\n" + body + "\r\n0\r\n\r\n"},
      {"first, nothing behind it", "zz\r\n\r\n"},
      {"after a whole chunk", std::string(size) + "\r\n" + body + "\r\nzz\r\n" + body + "\r\n0\r\n\r\n"},
      {"a size line of blanks", " \r\n" + body + "\r\n0\r\n\r\n"},
  };
  struct Connection {
    const char* what;
    std::vector<std::string> headers;
    BadAnswerServer::After after;
  };
  const std::vector<Connection> connections = {
      {"closed", {json, "Transfer-Encoding: chunked"}, BadAnswerServer::After::close},
      {"kept open", {json, "Transfer-Encoding: chunked"}, BadAnswerServer::After::stall},
      {"closed as announced",
       {json, "Transfer-Encoding: chunked", "Connection: close"},
       BadAnswerServer::After::close},
  };
  for (const Shape& shape : shapes) {
    for (const Connection& connection : connections) {
      SCOPED_TRACE(std::string(shape.what) + ", " + connection.what);
      BadAnswerServer server(BadAnswerServer::head(200, connection.headers) + shape.framing,
                             connection.after);
      ApiClientOptions options;
      options.timeouts.receive = Millis{3000};
      ApiError e = failure(*clientAt(server.url(), options), "create-order");
      const std::string what = e.what();
      if (e.kind() == ApiErrorKind::receiveTimeout) {
        EXPECT_EQ(connection.after, BadAnswerServer::After::stall) << what;
      } else {
        EXPECT_EQ(e.kind(), ApiErrorKind::connectionError) << what;
        EXPECT_TRUE(what == "The answer was cut short." ||
                    what == "Connection error: Connection terminated unexpectedly")
            << what;
      }
    }
  }
  // The same answer in many small chunks, and with an empty body, still arrives whole.
  std::string many;
  for (char c : body) many += std::string("1\r\n") + c + "\r\n";
  for (const std::string& framing : {many + "0\r\n\r\n", std::string("0\r\n\r\n")}) {
    SCOPED_TRACE(framing.substr(0, 20));
    BadAnswerServer server(BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked"}) + framing,
                           BadAnswerServer::After::stall);
    ApiAnswer answer = test::await(clientAt(server.url())->postJson("create-order", Json::object()));
    EXPECT_EQ(answer.data.json(), framing.size() > 5 ? parseJsonText(body) : Json());
  }
}

// About 60 MB of these decoded to 1.1 to 1.7 GB: each element takes 16 to 64 bytes in the tree.
// The same shapes at a sixty-fourth, against a bound of a sixty-fourth (8 MB).
TEST_F(HostileAnswerTest, AnAnswerWhoseTreeWouldPassItsBoundIsRefusedAsTooLarge) {
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  store.listen();
  ApiClientOptions options;
  options.maxAnswerTreeBytes = kMaxAnswerTreeBytes / 64;
  for (const char* element : {"0,", "[],", "{},", "\"\","}) {
    SCOPED_TRACE(element);
    std::string text = "[";
    const std::size_t count = 60 * 1024 * 1024 / 64 / std::strlen(element);
    text.reserve(60 * 1024 * 1024 / 64 + 8);
    for (std::size_t i = 0; i < count; ++i) text += element;
    text += "0]";
    store.scriptNext("get-products-id", ScriptedAnswer{200, "application/json", text, {}});
    ApiError e = failure(*clientAt(store.storeUrl(), options), "get-products-id");
    EXPECT_EQ(e.kind(), ApiErrorKind::connectionError);
    EXPECT_STREQ(e.what(), "The answer is too large.");
    // Refused as an answer, an error answer's tree is not kept either.
    store.scriptNext("get-products-id", ScriptedAnswer{500, "application/json", text, {}});
    EXPECT_EQ(failure(*clientAt(store.storeUrl(), options), "get-products-id").kind(),
              ApiErrorKind::connectionError);
  }
  // Within the bound the same client decodes an answer as always.
  store.scriptNext("get-products-id", ScriptedAnswer{200, "application/json", "[[],{},\"\",0]", {}});
  EXPECT_EQ(result::raw(
                test::await(clientAt(store.storeUrl(), options)->postJson("get-products-id", Json::object())))
                .json()
                .size(),
            4u);
}

// In a process of its own, so that its peak is what the decoding took and nothing else.
TEST(AnswerTreeBound, AMillionMemberObjectDecodesWithinTheAnswerBound) {
  test::ReportingChild child;
  ASSERT_NO_FATAL_FAILURE(child.start([](int out) {
    std::string text = "{";
    for (int i = 0; i < 1'000'000; ++i)
      text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    std::size_t report[2] = {0, 0};
    {
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
      const std::size_t before = test::residentBytes("VmRSS:");
      try {
        const Json decoded = parseJsonText(text, kMaxAnswerTreeBytes);
        report[0] = decoded.size();
      } catch (...) {
      }
      report[1] = test::residentBytes("VmHWM:") - before;
    }
    _exit(write(out, report, sizeof report) == sizeof report ? 0 : 1);
  }));
  std::size_t report[2] = {0, 0};
  EXPECT_EQ(read(child.reportFd(), report, sizeof report), static_cast<ssize_t>(sizeof report));
  close(child.reportFd());
  int status = 0;
  waitpid(child.pid(), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(report[0], 1'000'000u);
  EXPECT_GT(report[1], 0u);
  EXPECT_LT(report[1], kMaxAnswerTreeBytes) << "the decoding took more than the answer bound";
}

TEST_F(HostileAnswerTest, AnAnswerPastTheLimitEndsAsSoonAsItIsKnown) {
  const std::string json = "Content-Type: application/json";
  ApiClientOptions small;
  small.maxAnswerBytes = 1024 * 1024;
  {
    // Only the head: the declared length is enough, the client does not wait for the body.
    BadAnswerServer server(BadAnswerServer::head(200, {json, "Content-Length: 1048577"}),
                           BadAnswerServer::After::stall);
    ApiError e = failure(*clientAt(server.url(), small));
    EXPECT_EQ(e.kind(), ApiErrorKind::connectionError);
    EXPECT_STREQ(e.what(), "The answer is too large.");
  }
  {
    // No length: the bytes are counted, and the body never ends (the server stalls after
    // 32 MB), so only a client that stops counting at the limit gets its error.
    std::string body = "[\"" + std::string(32 * 1024 * 1024, 'x') + "\"]";
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    BadAnswerServer server(
        BadAnswerServer::head(200, {json, "Transfer-Encoding: chunked"}) + size + body + "\r\n",
        BadAnswerServer::After::stall);
    ApiError e = failure(*clientAt(server.url(), small));
    EXPECT_EQ(e.kind(), ApiErrorKind::connectionError);
    EXPECT_STREQ(e.what(), "The answer is too large.");
    EXPECT_LT(server.bytesSent(), body.size());
  }
  {
    // Exactly at the limit is still an answer.
    std::string body = "\"" + std::string(small.maxAnswerBytes - 2, 'y') + "\"";
    BadAnswerServer server(
        BadAnswerServer::head(200, {json, "Content-Length: " + std::to_string(body.size())}) + body);
    ApiAnswer answer = test::await(clientAt(server.url(), small)->postJson("get-config", Json::object()));
    EXPECT_EQ(answer.data.json().get_ref<const std::string&>().size(), body.size() - 2);
  }
}

// 256 MB of zeros in 256 KB of gzip: the limit counts what the decoder gives out, so the
// client keeps at most 64 MB of it.
TEST_F(HostileAnswerTest, AGzipBombIsStoppedAtTheLimitAfterDecoding) {
  std::string bomb = BadAnswerServer::gzip(std::string(1024 * 1024, '\0'), 256);
  ASSERT_LT(bomb.size(), 1024u * 1024u);
  BadAnswerServer server(
      BadAnswerServer::head(200, {"Content-Type: application/json", "Content-Encoding: gzip",
                                  "Content-Length: " + std::to_string(bomb.size())}) +
      bomb);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  ApiError e = failure(*clientAt(server.url()));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(e.kind(), ApiErrorKind::connectionError);
  EXPECT_STREQ(e.what(), "The answer is too large.");
  // ru_maxrss is the peak in KiB: the whole body would have added 256 MB, and 128 MB more
  // while its buffer last grew; the limit keeps it near 64 MB (twice that under ASan).
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 240L * 1024) << "kept far more than the limit";
}

}  // namespace
