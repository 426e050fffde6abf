#include "platform/http/http_session.h"

#include <libsoup/soup.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <new>

#include "platform/ascii_text.h"
#include "platform/async/loop.h"

namespace till::http {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

std::string limitText(Millis limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// `connected`: a TCP connection to the server was made (what fails after it, the TLS
// handshake included, is no unreachable server).
HttpError mapError(const GError* error, bool mayHaveReached, bool connected) {
  std::string text = error->message ? error->message : "unknown error";
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
    return HttpError(HttpError::Kind::other, "The request was cancelled.", mayHaveReached);
  }
  if (error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR) {
    return HttpError(HttpError::Kind::connectionError, "Connection error: " + text, mayHaveReached,
                     !mayHaveReached && !connected);
  }
  return HttpError(HttpError::Kind::other, text, mayHaveReached);
}

}  // namespace

std::vector<std::string> headerValues(const Headers& headers, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (sameName(n, name)) out.push_back(v);
  }
  return out;
}

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (sameName(n, name)) return v;
  }
  return std::nullopt;
}

// One request in flight. Async callbacks hold a shared_ptr to it; signal handlers see a raw
// pointer and are disconnected before it goes.
struct Exchange : std::enable_shared_from_this<Exchange> {
  enum class Phase { connecting, sending, receiving, done };

  Completer<Response> completion;
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  GInputStream* stream = nullptr;
  Timeouts limits;
  std::size_t maxBytes = kMaxAnswerBytes;
  std::function<void(const std::string&)> onBadCertificate;
  Phase phase = Phase::connecting;
  Timer watchdog;
  // The whole request, from the moment it is sent: a store that trickles its answer a byte at
  // a time keeps the watchdog quiet, never this.
  Timer deadline;
  std::optional<HttpError> timedOut;
  bool certificateRejected = false;
  Response response;
  std::vector<gulong> handlers;
  GSocket* socket = nullptr;  // the TCP socket under the connection (and under TLS)

  ~Exchange() {
    if (socket) g_object_unref(socket);
    for (gulong id : handlers) g_signal_handler_disconnect(message, id);
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
    if (session) g_object_unref(session);
    g_object_unref(cancellable);
  }

  void arm(HttpError::Kind kind, Millis limit, const char* what) {
    std::weak_ptr<Exchange> weak = weak_from_this();
    std::string message = std::string(what) + " time-out: no progress within " + limitText(limit) + ".";
    const bool reached = kind != HttpError::Kind::connectTimeout;
    watchdog = Timer(limit, [weak, kind, message, reached] {
      // A connect time-out before any TCP connection was made: the server was not reached.
      if (auto self = weak.lock()) self->expire(HttpError(kind, message, reached, !reached && !self->socket));
    });
  }

  void armDeadline() {
    std::weak_ptr<Exchange> weak = weak_from_this();
    const Millis limit = wholeRequestLimit(limits);
    std::string message = "Receive time-out: the answer was not complete within " + limitText(limit) + ".";
    deadline = Timer(limit, [weak, message] {
      if (auto self = weak.lock()) self->expire(HttpError(HttpError::Kind::receiveTimeout, message, true));
    });
  }

  void expire(HttpError error) {
    if (phase == Phase::done || timedOut) return;
    timedOut = std::move(error);
    g_cancellable_cancel(cancellable);
  }

  void cancel() { g_cancellable_cancel(cancellable); }

  // Ends the exchange at once with `error`; the cancellation closes the connection.
  void abandon(HttpError error) {
    if (phase == Phase::done) return;
    phase = Phase::done;
    watchdog.cancel();
    deadline.cancel();
    g_cancellable_cancel(cancellable);
    completion.failWith(std::move(error));
  }

  static HttpError tooLarge() {
    return HttpError(HttpError::Kind::connectionError, "The answer is too large.", true);
  }

  void fail(const GError* error) {
    if (phase == Phase::done) return;
    const bool reached = phase != Phase::connecting;
    phase = Phase::done;
    watchdog.cancel();
    deadline.cancel();
    if (timedOut) {
      completion.failWith(*timedOut);
    } else if (certificateRejected) {
      completion.failWith(
          HttpError(HttpError::Kind::badCertificate, "The server's certificate was rejected."));
    } else {
      completion.failWith(mapError(error, reached, socket != nullptr));
    }
  }

  void succeed() {
    phase = Phase::done;
    watchdog.cancel();
    deadline.cancel();
    completion.complete(std::move(response));
  }

  static void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    if (event == G_SOCKET_CLIENT_CONNECTED && G_IS_SOCKET_CONNECTION(connection) && !self->socket) {
      self->socket = G_SOCKET(g_object_ref(g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection))));
    }
    if (event != G_SOCKET_CLIENT_COMPLETE || self->phase != Phase::connecting) return;
    self->phase = Phase::sending;
    self->arm(HttpError::Kind::sendTimeout, self->limits.send, "Send");
    self->armDeadline();
  }

  static void onWroteBody(SoupMessage*, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    if (self->phase != Phase::sending && self->phase != Phase::connecting) return;
    self->phase = Phase::receiving;
    self->arm(HttpError::Kind::receiveTimeout, self->limits.receive, "Receive");
  }

  static gboolean onAcceptCertificate(SoupMessage* msg, GTlsCertificate*, GTlsCertificateFlags,
                                      gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    self->certificateRejected = true;
    const char* host = g_uri_get_host(soup_message_get_uri(msg));
    if (self->onBadCertificate) {
      std::string h = host ? host : "";
      safeCall("certificate check", [&] { self->onBadCertificate(h); });
    }
    return FALSE;
  }

  static void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Exchange>> keep(static_cast<std::shared_ptr<Exchange>*>(data));
    Exchange& self = **keep;
    GError* raw = nullptr;
    GInputStream* in = soup_session_send_finish(SOUP_SESSION(source), result, &raw);
    ErrorPtr error(raw);
    if (!in) {
      self.fail(error.get());
      return;
    }
    self.stream = in;
    self.readHead();
    if (self.declaredLength() > self.maxBytes) {
      self.abandon(tooLarge());
      return;
    }
    self.reserveBody();
    self.phase = Phase::receiving;
    self.arm(HttpError::Kind::receiveTimeout, self.limits.receive, "Receive");
    self.readNext(std::move(*keep));
  }

  void readHead() {
    response.status = static_cast<int>(soup_message_get_status(message));
    const char* reason = soup_message_get_reason_phrase(message);
    response.reason = reason ? reason : "";
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) response.headers.emplace_back(name, value);
    char* uri = g_uri_to_string(soup_message_get_uri(message));
    response.url = uri;
    g_free(uri);
  }

  // A large answer grows in place: without room made for it, each doubling of the text would
  // hold the old copy beside the new one. Only a hint: without the room the body still grows.
  void reserveBody() {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_one(headers, "Content-Encoding") != nullptr) return;
    try {
      response.body.reserve(static_cast<std::size_t>(declaredLength()));
    } catch (const std::bad_alloc&) {
    }
  }

  // The Content-Length of the answer (of its encoded body), 0 when none.
  std::uint64_t declaredLength() const {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return 0;
    return static_cast<std::uint64_t>(std::max<goffset>(0, soup_message_headers_get_content_length(headers)));
  }

  // The most chunk framing the body read so far can have come with: libsoup hands out no read
  // across a chunk's end, so each read is at most one chunk of its own ("<hex>\r\n<data>\r\n").
  std::uint64_t framingCeiling = 0;
  void countFraming(std::uint64_t read) {
    for (std::uint64_t v = read; v > 0; v >>= 4) ++framingCeiling;
    framingCeiling += 4;
  }

  // libsoup ends a body quietly when the connection closes where a chunk-size line is due, and
  // under "Connection: close" also short of its Content-Length. An answer lost in transit
  // must not pass for a complete one (an empty body reads as "no value"), so at the end:
  //   Content-Length  the body bytes received must be exactly that many;
  //   chunked         the framing must be long enough to hold a last chunk ("0\r\n\r\n"),
  //                   no longer than the reads and a last chunk account for, and a connection
  //                   that was not to be closed must still be open.
  // A chunk-size line that is not hexadecimal reads as 0 to libsoup, a last chunk, and the
  // rest of the body as trailers that it skips: those bytes are on the wire but in no read.
  // (A server may send trailers or chunk extensions too; the store's service does not.)
  bool cutShort() const {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    SoupMessageMetrics* metrics = soup_message_get_metrics(message);
    if (!metrics) return false;
    const std::uint64_t wire = soup_message_metrics_get_response_body_bytes_received(metrics);
    switch (soup_message_headers_get_encoding(headers)) {
      case SOUP_ENCODING_CONTENT_LENGTH:
        return wire != declaredLength();
      case SOUP_ENCODING_CHUNKED: {
        const std::uint64_t data = response.body.size();
        const bool decoded = soup_message_headers_get_one(headers, "Content-Encoding") != nullptr;
        // One chunk "<hex>\r\n<data>\r\n" and the last "0\r\n\r\n" at the least.
        std::uint64_t least = 5;
        if (!decoded && data > 0) {
          for (std::uint64_t v = data; v > 0; v >>= 4) ++least;
          least += data + 4;
        }
        if (wire < least) return true;
        if (!decoded && wire > framingCeiling + data + 5) return true;
        return !soup_message_headers_header_contains(headers, "Connection", "close") && peerClosed();
      }
      default:
        return false;
    }
  }

  // Whether the server has closed its side: an end of stream waits on the socket.
  bool peerClosed() const {
    if (!socket || g_socket_is_closed(socket)) return false;
    char byte;
    return ::recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

  void readNext(std::shared_ptr<Exchange> self) {
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, &Exchange::onChunk,
                                    new std::shared_ptr<Exchange>(std::move(self)));
  }

  static void onChunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Exchange>> keep(static_cast<std::shared_ptr<Exchange>*>(data));
    Exchange& self = **keep;
    GError* raw = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw);
    ErrorPtr error(raw);
    if (!bytes) {
      self.fail(error.get());
      return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      g_bytes_unref(bytes);
      if (self.cutShort()) {
        self.abandon(HttpError(HttpError::Kind::connectionError, "The answer was cut short.", true));
      } else {
        self.succeed();
      }
      return;
    }
    if (size > self.maxBytes - self.response.body.size()) {
      g_bytes_unref(bytes);
      self.abandon(tooLarge());
      return;
    }
    self.response.body.append(chunk, size);
    self.countFraming(size);
    g_bytes_unref(bytes);
    self.arm(HttpError::Kind::receiveTimeout, self.limits.receive, "Receive");
    self.readNext(std::move(*keep));
  }
};

struct Session::Impl {
  SoupSession* session = nullptr;
  SessionOptions options;
  std::vector<std::weak_ptr<Exchange>> running;

  ~Impl() {
    for (auto& weak : running) {
      if (auto e = weak.lock()) e->cancel();
    }
    if (session) g_object_unref(session);
  }
};

Session::Session(SessionOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  // Our own watchdogs replace libsoup's single I/O time-out.
  impl_->session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 0u, nullptr);
  if (!impl_->options.trustedCaFile.empty()) {
    GError* raw = nullptr;
    GTlsDatabase* db = g_tls_file_database_new(impl_->options.trustedCaFile.c_str(), &raw);
    ErrorPtr error(raw);
    if (!db)
      throw HttpError(HttpError::Kind::other,
                      std::string("Cannot load trusted certificates: ") + error->message);
    soup_session_set_tls_database(impl_->session, db);
    g_object_unref(db);
  }
}

Session::~Session() = default;

Task<Response> Session::send(Request request) {
  SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
  if (!message) throw HttpError(HttpError::Kind::other, "Invalid request address.");
  auto exchange = std::make_shared<Exchange>();
  exchange->message = message;
  exchange->session = SOUP_SESSION(g_object_ref(impl_->session));
  exchange->limits = impl_->options.timeouts;
  exchange->maxBytes = request.maxAnswerBytes;
  exchange->onBadCertificate = impl_->options.onBadCertificate;

  soup_message_set_flags(
      message, static_cast<SoupMessageFlags>(SOUP_MESSAGE_NEW_CONNECTION | SOUP_MESSAGE_NO_REDIRECT |
                                             SOUP_MESSAGE_COLLECT_METRICS));
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The connection is never used again: the server closes it after its answer, so a service
  // that keeps connections open holds none of ours (nor we one of its).
  soup_message_headers_replace(headers, "Connection", "close");
  if (!request.contentType.empty() || !request.body.empty()) {
    // The body moves into the message: a request of megabytes is not copied on the loop.
    auto* owned = new std::string(std::move(request.body));
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    soup_message_set_request_body_from_bytes(
        message, request.contentType.empty() ? nullptr : request.contentType.c_str(), body);
    g_bytes_unref(body);
  }

  auto* raw = exchange.get();
  exchange->handlers.push_back(
      g_signal_connect(message, "network-event", G_CALLBACK(&Exchange::onNetworkEvent), raw));
  exchange->handlers.push_back(
      g_signal_connect(message, "wrote-body", G_CALLBACK(&Exchange::onWroteBody), raw));
  exchange->handlers.push_back(
      g_signal_connect(message, "accept-certificate", G_CALLBACK(&Exchange::onAcceptCertificate), raw));

  auto& running = impl_->running;
  std::erase_if(running, [](const std::weak_ptr<Exchange>& w) { return w.expired(); });
  running.push_back(exchange);

  Task<Response> result = exchange->completion.task();
  exchange->arm(HttpError::Kind::connectTimeout, exchange->limits.connect, "Connection");
  soup_session_send_async(exchange->session, message, G_PRIORITY_DEFAULT, exchange->cancellable,
                          &Exchange::onSent, new std::shared_ptr<Exchange>(exchange));
  return result;
}

EncodedBody encodeMultipart(const std::vector<FormPart>& parts) {
  SoupMultipart* form = soup_multipart_new("multipart/form-data");
  for (const auto& part : parts) {
    if (part.fileName) {
      GBytes* bytes = g_bytes_new(part.value.data(), part.value.size());
      soup_multipart_append_form_file(form, part.name.c_str(), part.fileName->c_str(), part.mediaType.c_str(),
                                      bytes);
      g_bytes_unref(bytes);
    } else {
      soup_multipart_append_form_string(form, part.name.c_str(), part.value.c_str());
    }
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
  GBytes* body = nullptr;
  soup_multipart_to_message(form, headers, &body);
  EncodedBody out;
  const char* type = soup_message_headers_get_one(headers, "Content-Type");
  out.contentType = type ? type : "multipart/form-data";
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  out.bytes.assign(data, size);
  g_bytes_unref(body);
  soup_message_headers_unref(headers);
  soup_multipart_free(form);
  return out;
}

std::string mediaTypeForFileName(const std::string& fileName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"heic", "image/heic"},
      {"ico", "image/vnd.microsoft.icon"},
      {"pdf", "application/pdf"},
  }};
  auto slash = fileName.find_last_of('/');
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  auto dot = base.find_last_of('.');
  if (dot != std::string::npos) {
    std::string ext = asciiLower(base.substr(dot + 1));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string formUrlEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (g_ascii_isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace till::http
