/*
 * Accepts connections on the main loop, collects the request bytes of each until the blank line
 * that ends a head, then sends the stored answer piece by piece. Each accepted socket gets a
 * Connection, whose readMore and write start their next round from their own completion callbacks.
 * A pending call owns a shared pointer to its Connection, which keeps the buffers valid until GIO
 * reports back. Nothing moves unless the loop turns, which is why the destructor cancels the calls
 * and then runs the loop for a moment.
 */
#include "support/bad_answer_server.h"

#include <stdexcept>

#include "support/test_env.h"

namespace till::test {

// One accepted socket with its own copy of the answer. It owns a reference to the socket and to
// the cancellable; when the last shared pointer goes, the socket is closed and both are released.
struct BadAnswerServer::Connection {
  GSocketConnection* socket = nullptr;
  std::string answer;
  After after = After::close;
  GCancellable* cancellable = nullptr;
  // Shared with the server, so a write that completes late still has a counter to add to.
  std::shared_ptr<std::size_t> sent;
  std::string seen;
  char buffer[16 * 1024];
  bool answered = false;

  ~Connection() {
    g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    g_object_unref(socket);
    g_object_unref(cancellable);
  }

  // Async callbacks hold a shared_ptr, so a connection outlives the server while one runs.
  static void readMore(std::shared_ptr<Connection> self) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(self->socket));
    // Taken before the call, because self is moved away in the same argument list that needs the
    // buffer.
    Connection* raw = self.get();
    g_input_stream_read_async(
        in, raw->buffer, sizeof raw->buffer, G_PRIORITY_DEFAULT, raw->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back the pointer allocated for this call, so every way out of the callback frees
          // it.
          std::unique_ptr<std::shared_ptr<Connection>> keep(static_cast<std::shared_ptr<Connection>*>(data));
          Connection& c = **keep;
          gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
          // Zero means the client closed its side, a negative count an error or a cancel; both end
          // the chain of reads.
          if (n <= 0) return;
          c.seen.append(c.buffer, static_cast<std::size_t>(n));
          // The whole text so far is searched, so a blank line split over two reads is still
          // found. The flag limits a connection to one answer, even if more requests follow.
          if (!c.answered && c.seen.find("\r\n\r\n") != std::string::npos) {
            c.answered = true;
            write(*keep, 0);
          }
          // Reading goes on after the answer has started, which takes in a request body and
          // notices the client leaving.
          readMore(*keep);
        },
        new std::shared_ptr<Connection>(std::move(self)));
  }

  // Sends the answer from the given offset in pieces of at most 64 KiB. A write may take less than
  // offered, so the next round starts after the bytes really taken: if 100000 bytes go out in full
  // pieces, the offsets are 0, 65536 and 100000, and the last one ends the chain.
  static void write(std::shared_ptr<Connection> self, std::size_t from) {
    Connection* raw = self.get();
    if (from >= raw->answer.size()) {
      // A half close: the client sees the end of the answer, not a reset for unread bytes.
      if (raw->after == After::close)
        g_socket_shutdown(g_socket_connection_get_socket(raw->socket), FALSE, TRUE, nullptr);
      return;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(raw->socket));
    std::size_t size = std::min<std::size_t>(64 * 1024, raw->answer.size() - from);
    struct Call {
      std::shared_ptr<Connection> self;
      std::size_t from;
    };
    g_output_stream_write_async(
        out, raw->answer.data() + from, size, G_PRIORITY_DEFAULT, raw->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          gssize n = g_output_stream_write_finish(G_OUTPUT_STREAM(source), result, nullptr);
          if (n <= 0) return;  // the client went away (or the server did)
          *call->self->sent += static_cast<std::size_t>(n);
          write(call->self, call->from + static_cast<std::size_t>(n));
        },
        new Call{std::move(self), from});
  }
};

GSocketService* listenOnLoopback(int& port) {
  GSocketService* service = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose a free port; the effective address below tells which one it was.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (!listening) {
    std::string text = error->message;
    g_error_free(error);
    g_object_unref(service);
    throw std::runtime_error("cannot listen: " + text);
  }
  port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  return service;
}

BadAnswerServer::BadAnswerServer(std::string answer, After after)
    : answer_(std::move(answer)), after_(after) {
  service_ = listenOnLoopback(port_);
  g_signal_connect(service_, "incoming", G_CALLBACK(&BadAnswerServer::onIncoming), this);
  g_socket_service_start(service_);
}

BadAnswerServer::~BadAnswerServer() {
  // Cancelling comes first so that pending calls finish. Their callbacks still hold connections
  // after the list is cleared, and let go of them only when the loop turns below.
  g_cancellable_cancel(cancellable_);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
  connections_.clear();
  // Cancelled reads and writes end on a later turn.
  runUntil([] { return !g_main_context_pending(nullptr); }, std::chrono::milliseconds(200));
  g_object_unref(cancellable_);
}

std::string BadAnswerServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

gboolean BadAnswerServer::onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
  auto* self = static_cast<BadAnswerServer*>(data);
  auto c = std::make_shared<Connection>();
  // The signal only lends the socket, so a reference of its own is needed to keep it open after
  // this handler returns.
  c->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
  c->answer = self->answer_;
  c->after = self->after_;
  c->cancellable = G_CANCELLABLE(g_object_ref(self->cancellable_));
  c->sent = self->sent_;
  // The list keeps finished and stalled connections too, so a stalled socket stays open until the
  // server is destroyed.
  self->connections_.push_back(c);
  Connection::readMore(std::move(c));
  return TRUE;
}

std::string BadAnswerServer::head(int status, const std::vector<std::string>& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  return out + "\r\n";
}

std::string BadAnswerServer::gzip(const std::string& block, std::size_t times) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 6);
  std::string out(64 * 1024, '\0');
  std::size_t outDone = 0;
  for (std::size_t i = 0; i < times || times == 0; ++i) {
    // Only the final block is marked as the end of input. With times 3 that is i == 2; the earlier
    // blocks leave the compressor open for more.
    const bool last = i + 1 >= times;
    std::size_t inDone = 0;
    for (;;) {
      if (out.size() - outDone < 1024) out.resize(out.size() * 2);
      gsize read = 0, written = 0;
      GError* error = nullptr;
      GConverterResult r = g_converter_convert(
          G_CONVERTER(compressor), block.data() + inDone, block.size() - inDone, out.data() + outDone,
          out.size() - outDone, last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read, &written,
          &error);
      inDone += read;
      outDone += written;
      if (r == G_CONVERTER_ERROR) {
        // Too little room is not a failure: the output doubles and the same input position is
        // tried again.
        bool full = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
        g_error_free(error);
        if (!full) throw std::runtime_error("gzip failed");
        out.resize(out.size() * 2);
        continue;
      }
      if (r == G_CONVERTER_FINISHED) break;
      // An earlier block is done once its input is taken in, while the last one loops on until the
      // compressor has written out everything it still holds.
      if (!last && inDone == block.size()) break;
    }
    if (times == 0) break;
  }
  g_object_unref(compressor);
  out.resize(outDone);
  return out;
}

}  // namespace till::test
