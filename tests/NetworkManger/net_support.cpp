/*
 * Makes a throwaway certificate by running openssl, and runs a loopback TCP server on GLib's event
 * loop. Each accepted connection is kept in a list and, unless the mode is silent, gets an
 * asynchronous read that starts the next one when it completes. Nothing is accepted or read unless
 * the test turns the loop. What was read, and whether the answer went out, is kept per server, not
 * per connection.
 */
#include "net_support.h"

#include <stdexcept>

#include "support/bad_answer_server.h"

namespace till::test {

SelfSignedCertificate::SelfSignedCertificate()
    : certFile(dir.file("cert.pem")), keyFile(dir.file("key.pem")) {
  std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      keyFile + "' -out '" + certFile + "'";
  // Two failures end here: if openssl cannot be started, error is set; if it ran and exited
  // non-zero, error stays null and err holds what it printed.
  gint status = 0;
  GError* error = nullptr;
  gchar* err = nullptr;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, &err, &status, &error) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    std::string text = error ? error->message : (err ? err : "openssl failed");
    if (error) g_error_free(error);
    g_free(err);
    throw std::runtime_error("cannot make a test certificate: " + text);
  }
  g_free(err);
}

RawServer::RawServer(Mode mode, std::string answer) : mode_(mode), answer_(std::move(answer)) {
  service_ = listenOnLoopback(port_);
  // Connected before the service starts, so no connection is accepted without its handler.
  g_signal_connect(service_, "incoming", G_CALLBACK(&RawServer::onIncoming), this);
  g_socket_service_start(service_);
}

RawServer::~RawServer() {
  // Cancelled before the connections are closed, so a pending read's callback gets -1 and returns
  // without using this object.
  g_cancellable_cancel(cancellable_);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  for (auto* c : connections_) {
    g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
    g_object_unref(c);
  }
  g_object_unref(service_);
  // Reads still pending end with "cancelled" on a later turn; they must not find us gone.
  runUntil([] { return !g_main_context_pending(nullptr); }, std::chrono::milliseconds(200));
  g_object_unref(cancellable_);
}

gboolean RawServer::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* self = static_cast<RawServer*>(data);
  ++self->accepted_;
  // The list takes its own reference, since the service's one does not outlast this signal; the
  // destructor gives it back.
  self->connections_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
  if (self->mode_ != Mode::silent) self->readMore(connection);
  return TRUE;
}

void RawServer::send(const std::string& bytes) {
  // With no connection accepted yet the bytes are dropped, not queued.
  if (connections_.empty()) return;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connections_.back()));
  g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
}

void RawServer::readMore(GSocketConnection* connection) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  struct Call {
    RawServer* self;
    GSocketConnection* connection;
  };
  g_input_stream_read_async(
      in, buffer_, sizeof buffer_, G_PRIORITY_DEFAULT, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        if (n <= 0) return;  // closed or cancelled: the server may be gone
        RawServer* self = call->self;
        self->bytesRead_ += static_cast<std::size_t>(n);
        self->seen_.append(self->buffer_, static_cast<std::size_t>(n));
        // The search covers all bytes so far, so a blank line split over two reads is still found.
        if (self->mode_ == Mode::headThenStall && !self->answered_ &&
            self->seen_.find("\r\n\r\n") != std::string::npos) {
          self->answered_ = true;
          GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(call->connection));
          g_output_stream_write_all(out, self->answer_.data(), self->answer_.size(), nullptr, nullptr,
                                    nullptr);
        }
        self->readMore(call->connection);
      },
      new Call{this, connection});
}

}  // namespace till::test
