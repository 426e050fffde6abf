#pragma once
// What the network tests share: a self-signed certificate made at test time, and a raw
// loopback server that misbehaves on purpose (never answers, never reads, stalls a body).

#include <gio/gio.h>

#include <string>

#include "support/test_env.h"

namespace till::test {

// A self-signed certificate for 127.0.0.1 (made with openssl) in a temporary folder.
struct SelfSignedCertificate {
  TempDir dir;
  std::string certFile;
  std::string keyFile;
  SelfSignedCertificate();
};

// A TCP server on 127.0.0.1 that accepts connections and then behaves as told.
class RawServer {
 public:
  enum class Mode {
    silent,         // accepts, never reads, never writes
    readForever,    // reads everything, never answers
    headThenStall,  // after the request head, sends `answer` and then stalls
  };
  RawServer(Mode mode, std::string answer = "");
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // Writes more bytes on the newest connection (a trickled answer).
  void send(const std::string& bytes);
  int port() const { return port_; }
  int accepted() const { return accepted_; }
  std::size_t bytesRead() const { return bytesRead_; }

 private:
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  void readMore(GSocketConnection* connection);

  Mode mode_;
  std::string answer_;
  std::string seen_;
  GSocketService* service_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  int port_ = 0;
  int accepted_ = 0;
  std::size_t bytesRead_ = 0;
  bool answered_ = false;
  std::vector<GSocketConnection*> connections_;
  char buffer_[64 * 1024];
};

}  // namespace till::test
