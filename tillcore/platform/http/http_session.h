#pragma once
// One HTTP exchange at a time as an awaitable, over libsoup on the GLib main loop.
//
// A Session is the connection machinery of one client: it owns a SoupSession, opens a new
// connection for every request and never follows redirects (a 3xx answer is handed back).
// Three watchdogs run on the process clock (so a FakeClock drives them in tests):
//   connect  from the start until the connection (and TLS handshake) is complete;
//   send     from then until the request body has been written;
//   receive  from then until the answer head, and again between two parts of the body.
// When one fires, the exchange is cancelled and fails with the matching kind.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/task.h"

namespace till::http {

struct Timeouts {
  Millis connect{30'000};
  Millis send{30'000};
  Millis receive{60'000};
};

// Every request has a whole-request deadline: twice the receive time-out, from the moment it
// is sent (the connection made); passing it ends the request as a receive time-out.
inline Millis wholeRequestLimit(const Timeouts& limits) { return limits.receive * 2; }

using Headers = std::vector<std::pair<std::string, std::string>>;

// The values of every header named `name` (case-insensitive), in arrival order.
std::vector<std::string> headerValues(const Headers& headers, std::string_view name);
std::optional<std::string> headerValue(const Headers& headers, std::string_view name);

// The largest answer body kept by default: the catalogue, the biggest answer, is far below.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

struct Request {
  std::string method = "POST";
  std::string url;
  Headers headers;          // sent as given; an empty value is sent as an empty header
  std::string contentType;  // with the body; empty when the request has no body
  std::string body;
  // The answer body, counted after content decoding, may not pass this: a Content-Length
  // above it, or the bytes read going past it, end the exchange as a connection error.
  std::size_t maxAnswerBytes = kMaxAnswerBytes;
};

struct Response {
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;
  std::string url;  // the address the answer came from
};

class HttpError : public std::runtime_error {
 public:
  enum class Kind { connectTimeout, sendTimeout, receiveTimeout, connectionError, badCertificate, other };
  HttpError(Kind kind, const std::string& message, bool mayHaveReached = false, bool unreachable = false)
      : std::runtime_error(message),
        kind_(kind),
        mayHaveReached_(mayHaveReached),
        unreachable_(unreachable) {}
  Kind kind() const { return kind_; }
  // False only when the request cannot have reached the server: the failure came before the
  // connection (and its TLS handshake) was complete. Once it is, any part of the request may
  // have been read and acted on.
  bool mayHaveReached() const { return mayHaveReached_; }
  // The server could not be reached at all: no connection to it was made (its name not
  // found, the connection refused, a time-out before connecting). A TLS failure is not this.
  bool unreachable() const { return unreachable_; }

 private:
  Kind kind_;
  bool mayHaveReached_;
  bool unreachable_;
};

struct SessionOptions {
  Timeouts timeouts;
  // A PEM file of certificates to trust instead of the system's (tests); empty: the system's.
  std::string trustedCaFile;
  // Told the host whose certificate failed verification; the request is then rejected.
  std::function<void(const std::string& host)> onBadCertificate;
};

class Session {
 public:
  explicit Session(SessionOptions options = {});
  ~Session();  // exchanges still running fail as cancelled
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the request and reads the whole answer; any status is an answer. Fails with
  // HttpError; an answer cut short (fewer bytes than its Content-Length, a chunked body
  // without its last chunk) or too large is a connection error, never a complete answer.
  // The task keeps what it needs alive, so the Session may go first.
  Task<Response> send(Request request);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A multipart/form-data body (RFC 7578).
struct FormPart {
  std::string name;
  std::string value;                    // text, or the file's bytes
  std::optional<std::string> fileName;  // set for a file part
  std::string mediaType;                // of a file part
};
struct EncodedBody {
  std::string contentType;  // with its boundary
  std::string bytes;
};
EncodedBody encodeMultipart(const std::vector<FormPart>& parts);

// The media type for a file name's extension; "application/octet-stream" when none fits.
std::string mediaTypeForFileName(const std::string& fileName);

// application/x-www-form-urlencoded encoding of one value.
std::string formUrlEncode(std::string_view value);

}  // namespace till::http
