#pragma once
// A loopback HTTP server that answers badly on purpose: once it has read a request head it
// writes a fixed answer (head and body bytes exactly as given, so a short Content-Length, a
// broken chunked body or a gzip bomb go out unchanged), then closes the connection or keeps
// it open without another byte. The answer is written asynchronously, so a client on the same
// main loop can read it while it is being sent.

#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace till::test {

// A socket service listening on a free loopback port (IPv4), not started yet; port is set.
// Fails with std::runtime_error when it cannot listen.
GSocketService* listenOnLoopback(int& port);

class BadAnswerServer {
 public:
  enum class After { close, stall };
  explicit BadAnswerServer(std::string answer, After after = After::close);
  ~BadAnswerServer();
  BadAnswerServer(const BadAnswerServer&) = delete;
  BadAnswerServer& operator=(const BadAnswerServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string url() const;
  std::size_t bytesSent() const { return *sent_; }

  // An answer head; `headers` are whole lines without their line end.
  static std::string head(int status, const std::vector<std::string>& headers);
  // `block` repeated `times` times, compressed by gzip (Content-Encoding: gzip); the whole
  // text is never held, so a bomb costs only its compressed size.
  static std::string gzip(const std::string& block, std::size_t times = 1);

 private:
  struct Connection;
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

  std::string answer_;
  After after_;
  GSocketService* service_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  int port_ = 0;
  std::shared_ptr<std::size_t> sent_ = std::make_shared<std::size_t>(0);
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace till::test
