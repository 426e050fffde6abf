// The loopback store's connections live as an HTTP/1.1 service's do: open for the next request,
// closed where such a service closes them. Raw sockets, so nothing of a client decides.

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "fake_store.h"

using fake_store::FakeStore;

namespace {

// A client connection to the store on this loop: requests written whole, answers read while
// the loop turns (the store answers on it).
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ADD_FAILURE() << "no connection";
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void post(const std::string& path, const std::string& version = "HTTP/1.1", const std::string& extra = "") {
    const std::string body = "{}";
    const std::string request = "POST /wp-json/pos/v1/" + path + " " + version +
                                "\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    ASSERT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }
  // The next whole answer (its head and Content-Length body); "" when the store closed first.
  std::string answer() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
      const std::size_t head = read_.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::size_t at = read_.find("Content-Length: ");
        const std::size_t length = at < head ? std::stoul(read_.substr(at + 16)) : 0;
        if (read_.size() >= head + 4 + length) {
          std::string whole = read_.substr(0, head + 4 + length);
          read_.erase(0, whole.size());
          return whole;
        }
      }
      if (!readSome()) return "";
    }
    ADD_FAILURE() << "no answer";
    return "";
  }
  // Whether the store closed the connection within that while of the loop turning.
  bool closedByStore(std::chrono::milliseconds within = std::chrono::seconds(3)) {
    const auto giveUp = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < giveUp) {
      if (!readSome()) return true;
    }
    return false;
  }

 private:
  // False at the end of the stream.
  bool readSome() {
    g_main_context_iteration(nullptr, FALSE);
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n > 0) read_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string read_;
};

TEST(LoopbackStoreConnection, StaysOpenBetweenRequestsAndClosesWhereAServiceWould) {
  FakeStore store(FakeStore::loadData(FakeStore::demoDataPath()));
  store.listen();
  {
    // Kept: three answers on one connection, none of them saying it closes.
    RawConnection kept(store.port());
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      kept.post("get-config");
      const std::string answer = kept.answer();
      EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
      EXPECT_EQ(answer.find("Connection: close"), std::string::npos);
    }
    EXPECT_FALSE(kept.closedByStore(std::chrono::milliseconds(300)));
  }
  struct Case {
    const char* name;
    std::string version, header;
  };
  for (const Case& c : {Case{"the client asks", "HTTP/1.1", "Connection: close\r\n"},
                        Case{"an HTTP/1.0 client", "HTTP/1.0", ""}}) {
    SCOPED_TRACE(c.name);
    RawConnection once(store.port());
    once.post("get-config", c.version, c.header);
    EXPECT_NE(once.answer().find(" 200 "), std::string::npos);
    EXPECT_TRUE(once.closedByStore());
  }
  // A refused request keeps the connection as the service's does; a store going down closes it.
  RawConnection idle(store.port());
  idle.post("no-such-endpoint");
  EXPECT_NE(idle.answer(), "");
  idle.post("get-config");
  EXPECT_NE(idle.answer().find(" 200 "), std::string::npos);
  store.stop();
  EXPECT_TRUE(idle.closedByStore());
}

}  // namespace
