/*
 * Sends POST requests for one store address and turns each outcome into an ApiAnswer or an
 * exception. The three post methods only build a request; exchange then adds token and cookies,
 * sends it, stores the answer's cookies, decodes the body and judges the status, in that order.
 * Large bodies and list readers go to a worker so that the loop stays free. Running requests share
 * one Core with their connection, while the session-expired handler and the logging switch are
 * process-wide.
 */
#include "NetworkManger/api_connection.h"

#include <glib.h>

#include "platform/ascii_text.h"
#include "platform/async/safe_call.h"
#include "platform/async/worker.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

#ifdef NDEBUG
bool gRequestLogging = false;
#else
bool gRequestLogging = true;
#endif

// Built on first use, so a handler may be installed even during another file's static
// initialisation. It starts empty, which is why exchange tests it before calling.
std::function<void()>& sessionExpiredHandler() {
  static std::function<void()> handler;
  return handler;
}

// Cuts the parameters off, trims and lowers: " Application/JSON; charset=utf-8" gives
// "application/json". A missing or blank header gives an empty text, which isJsonMedia rejects.
std::string lowerMediaType(const std::optional<std::string>& contentType) {
  if (!contentType) return "";
  std::string media = contentType->substr(0, contentType->find(';'));
  auto b = media.find_first_not_of(" \t");
  auto e = media.find_last_not_of(" \t");
  media = b == std::string::npos ? "" : media.substr(b, e - b + 1);
  return asciiLower(media);
}

// Compares case-sensitively, so it needs lowerMediaType's result. "application/problem+json"
// passes by its suffix; a bare "+json" without a slash does not.
bool isJsonMedia(const std::string& media) {
  return media == "application/json" || media == "text/json" ||
         (media.find('/') != std::string::npos && media.ends_with("+json"));
}

// The result goes into a JSON string, and the library's default dump throws on bytes that are not
// UTF-8. GLib returns a new buffer that must be released with g_free.
std::string validUtf8(const std::string& bytes) {
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

const char* statusClass(int code) {
  if (code >= 100 && code < 200) return "informational";
  if (code >= 200 && code < 300) return "success";
  if (code >= 300 && code < 400) return "redirection";
  if (code >= 400 && code < 500) return "client error";
  if (code >= 500 && code < 600) return "server error";
  return "non-standard";
}

ApiErrorKind kindOf(http::HttpError::Kind kind) {
  switch (kind) {
    case http::HttpError::Kind::connectTimeout:
      return ApiErrorKind::connectionTimeout;
    case http::HttpError::Kind::sendTimeout:
      return ApiErrorKind::sendTimeout;
    case http::HttpError::Kind::receiveTimeout:
      return ApiErrorKind::receiveTimeout;
    case http::HttpError::Kind::connectionError:
      return ApiErrorKind::connectionError;
    // These two have no kind of their own here; what still tells them apart for a caller is the
    // message that exchange passes on.
    case http::HttpError::Kind::badCertificate:
    case http::HttpError::Kind::other:
      break;
  }
  return ApiErrorKind::other;
}

// The numbers 401 and 401.0 count, the text "401" does not. A list, a text or null is turned away
// first, because only an object can be searched by key.
bool isStatus401(const Json& data) {
  if (!data.is_object()) return false;
  auto it = data.find("status");
  if (it == data.end()) return false;
  if (it->is_number_integer()) return it->get<std::int64_t>() == 401;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() == 401;
  if (it->is_number_float()) return it->get<double>() == 401.0;
  return false;
}

// What the request log shows: never a body, header value or cookie.
void logLine(const std::string& path, const std::string& outcome) {
  if (gRequestLogging) consoleLine("POST " + path + " " + outcome);
}

}  // namespace

const char* apiErrorKindName(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::connectionTimeout:
      return "connection time-out";
    case ApiErrorKind::sendTimeout:
      return "send time-out";
    case ApiErrorKind::receiveTimeout:
      return "receive time-out";
    case ApiErrorKind::badStatus:
      return "bad status";
    case ApiErrorKind::connectionError:
      return "connection error";
    case ApiErrorKind::cookieFailure:
      return "cookie failure";
    case ApiErrorKind::other:
      break;
  }
  return "other";
}

// Replaces the handler set before; an empty function switches the call off.
void setSessionExpiredHandler(std::function<void()> handler) { sessionExpiredHandler() = std::move(handler); }

void setRequestLogging(bool on) { gRequestLogging = on; }

// What a request needs until it ends. Each exchange holds its own shared_ptr to it, so the
// ApiConnection may be destroyed while a request is still running. The token is fixed at
// construction: a new one needs a new connection.
struct ApiConnection::Core {
  std::string baseAddress;
  std::string token;
  std::shared_ptr<http::PersistCookieJar> jar;
  std::size_t maxAnswerBytes;
  std::size_t maxAnswerTreeBytes;
  http::Session session;

  Core(std::string base, std::string tok, std::shared_ptr<http::PersistCookieJar> j,
       const ApiClientOptions& options)
      : baseAddress(std::move(base)),
        token(std::move(tok)),
        jar(std::move(j)),
        maxAnswerBytes(options.maxAnswerBytes),
        maxAnswerTreeBytes(options.maxAnswerTreeBytes),
        session(http::SessionOptions{options.timeouts, options.trustedCaFile, [](const std::string& host) {
                                       consoleLine("#############host:" + host);
                                     }}) {}
};

namespace {

// Works on its arguments alone, so it can run on the loop or on a worker. With `strict` off,
// malformed JSON is kept as plain text, so a 500 with a broken body still surfaces as a bad status
// and not as a decoding failure. A tree over the limit fails either way.
Json decodeBody(const http::Response& response, bool strict, std::size_t maxTreeBytes) {
  std::string media = lowerMediaType(http::headerValue(response.headers, "content-type"));
  // Other media become a JSON string, even when the body is empty; an empty JSON body becomes null
  // instead. recordOrAbsent counts both as no value.
  if (!isJsonMedia(media)) return Json(validUtf8(response.body));
  if (response.body.empty()) return nullptr;
  try {
    return parseJsonText(response.body, maxTreeBytes);
  } catch (const JsonTooLargeError&) {
    throw ApiError(ApiErrorKind::connectionError, "The answer is too large.");
  } catch (const JsonTextError& e) {
    // Not JSON, or nested deeper than any answer of the service: never handed to a reader.
    if (strict) throw ApiDecodingError(std::string("The answer cannot be decoded: ") + e.what());
  }
  return Json(validUtf8(response.body));
}

void storeCookies(const std::shared_ptr<http::PersistCookieJar>& jar, const http::Response& response,
                  const std::string& requestUrl) {
  auto setCookies = http::headerValues(response.headers, "set-cookie");
  if (setCookies.empty()) return;
  // A completed request stays completed: a cookie that cannot be stored is reported and
  // the answer still reaches the caller (a created order must not look failed).
  try {
    jar->saveFromResponse(response.url.empty() ? requestUrl : response.url, setCookies);
    // On a redirect the same cookies are stored a second time, under the address the answer points
    // to.
    if (response.status >= 300 && response.status < 400) {
      for (const auto& location : http::headerValues(response.headers, "location")) {
        GUri* base = g_uri_parse(requestUrl.c_str(), G_URI_FLAGS_NONE, nullptr);
        // Location may be relative: "/a/b" takes its scheme and host from the request's address.
        // An address that does not parse gives null and is passed over.
        GUri* target =
            base ? g_uri_parse_relative(base, location.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
        // Only for the store's own host: a redirect may not plant cookies for another site.
        if (target && g_ascii_strcasecmp(g_uri_get_host(target) ? g_uri_get_host(target) : "",
                                         g_uri_get_host(base) ? g_uri_get_host(base) : "") == 0) {
          char* text = g_uri_to_string(target);
          jar->saveFromResponse(text, setCookies);
          g_free(text);
        }
        if (target) g_uri_unref(target);
        if (base) g_uri_unref(base);
      }
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("Failed to store the answer's cookies: ") + e.what());
  }
}

// A JSON list's text: its first character past the blanks opens a list.
bool isListText(const http::Response& response) {
  // Only peeks at the first character, without parsing. An empty or blank body finds none and
  // counts as no list.
  if (!isJsonMedia(lowerMediaType(http::headerValue(response.headers, "content-type")))) return false;
  const std::size_t first = response.body.find_first_not_of(" \t\r\n");
  return first != std::string::npos && response.body[first] == '[';
}

// The parameters are taken by value because they live in the coroutine's frame; references could
// dangle once the calling post method has returned.
Task<ApiAnswer> exchange(std::shared_ptr<ApiConnection::Core> core, std::string path, http::Request request,
                         ApiConnection::ListTextReader readList = {}) {
  request.method = "POST";
  request.url = core->baseAddress + path;
  request.maxAnswerBytes = core->maxAnswerBytes;
  request.headers.emplace_back("authkey", core->token);
  try {
    std::string cookies = core->jar->cookieHeader(request.url);
    if (!cookies.empty()) request.headers.emplace_back("cookie", cookies);
  } catch (const std::exception&) {
    // Nothing has been sent yet, so a cookie failure never leaves a half-done request at the
    // store.
    logLine(path, "failed (cookie failure)");
    throw ApiError(ApiErrorKind::cookieFailure, "Failed to load cookies for the request.");
  }

  // Copied because the request is moved into send, while storeCookies needs the address
  // afterwards.
  const std::string url = request.url;
  http::Response response;
  try {
    // Named before the await: GCC 12 destroys some temporaries of a co_await expression twice.
    Task<http::Response> sending = core->session.send(std::move(request));
    response = co_await std::move(sending);
  } catch (const http::HttpError& e) {
    ApiErrorKind kind = kindOf(e.kind());
    logLine(path, std::string("failed (") + apiErrorKindName(kind) + ")");
    // No answer exists here, hence nullopt. The two flags travel on so that a caller can judge
    // whether the store may already have acted on the request.
    throw ApiError(kind, e.what(), std::nullopt, e.mayHaveReached(), e.unreachable());
  }
  // Comes before decoding and the status check, both of which can throw: cookies of a refused or
  // unreadable answer are kept too.
  storeCookies(core->jar, response, url);
  logLine(path, std::to_string(response.status));

  bool accepted = response.status >= 200 && response.status <= 299;
  // Measured now, because the body is moved and perhaps emptied below, yet the answer still
  // reports its original size.
  const std::size_t bodyBytes = response.body.size();
  // A list is never the session check's object: nothing is skipped.
  if (accepted && readList && isListText(response)) {
    // The reader runs on a worker, and a text it took is freed there too.
    auto taken = std::make_shared<http::Response>(std::move(response));
    Task<bool> reading = onWorker<bool>([taken, readList = std::move(readList)] {
      // On false the same body is decoded below, so a reader that declines must leave the text as
      // it found it.
      if (!readList(taken->body)) return false;
      taken->body.clear();
      // clear alone keeps the capacity; this asks for the memory back while still on the worker.
      taken->body.shrink_to_fit();
      return true;
    });
    const bool read = co_await std::move(reading);
    response = std::move(*taken);
    if (read)
      co_return ApiAnswer{response.status, response.reason, std::move(response.headers), JsonValue(),
                          bodyBytes};
  }
  JsonValue data;
  // A body of exactly the threshold is still decoded on the loop.
  if (bodyBytes > kOffLoopAnswerBytes) {
    // A worker builds the tree; the loop only takes it.
    auto taken = std::make_shared<http::Response>(std::move(response));
    // Copied out as a number, so the worker's function needs only the response and not the Core.
    const std::size_t maxTree = core->maxAnswerTreeBytes;
    Task<JsonValue> decoded = onWorker<JsonValue>([taken, accepted, maxTree] {
      JsonValue value(decodeBody(*taken, accepted, maxTree));
      taken->body.clear();
      taken->body.shrink_to_fit();
      return value;
    });
    data = co_await std::move(decoded);
    // Brings back status, reason and headers, which the answer is built from; the body is empty by
    // now.
    response = std::move(*taken);
  } else {
    data = JsonValue(decodeBody(response, accepted, core->maxAnswerTreeBytes));
  }
  ApiAnswer answer{response.status, response.reason, response.headers, std::move(data), bodyBytes};
  if (!accepted) {
    // For 404 this reads "The request failed with status code 404 (client error)." The decoded
    // body goes along in the error, so a caller can still read the store's own explanation.
    std::string message = "The request failed with status code " + std::to_string(response.status) + " (" +
                          statusClass(response.status) + ").";
    throw ApiError(ApiErrorKind::badStatus, message, std::move(answer));
  }
  // Reached only with a 200-299 status: a real HTTP 401 has already been thrown as badStatus and
  // does not call the handler.
  if (isStatus401(answer.data.json())) {
    consoleLine("Unauthorized (401) detected in response.data");
    if (auto& handler = sessionExpiredHandler()) safeCall("session check", handler);
  }
  co_return answer;
}

}  // namespace

ApiConnection::ApiConnection(std::string baseAddress, std::string token,
                             std::shared_ptr<http::PersistCookieJar> jar, const ApiClientOptions& options)
    : core_(std::make_shared<Core>(std::move(baseAddress), std::move(token), std::move(jar), options)) {}

ApiConnection::~ApiConnection() = default;

const std::string& ApiConnection::baseAddress() const { return core_->baseAddress; }

// Compact text with non-ASCII characters left as UTF-8. The replace handler puts U+FFFD where
// bytes are invalid; the default one would throw and the request could not be sent.
std::string ApiConnection::bodyText(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The body is written out before exchange is called, so the caller's object need not outlive this
// call.
Task<ApiAnswer> ApiConnection::postJson(const std::string& path, const nlohmann::ordered_json& body) {
  http::Request request;
  request.contentType = "application/json";
  request.body = bodyText(body);
  return exchange(core_, path, std::move(request));
}

// The text is sent as it stands, without a check that it is JSON. Inside this method the parameter
// hides the static bodyText.
Task<ApiAnswer> ApiConnection::postJsonReadingList(const std::string& path, std::string bodyText,
                                                   ListTextReader read) {
  http::Request request;
  request.contentType = "application/json";
  request.body = std::move(bodyText);
  return exchange(core_, path, std::move(request), std::move(read));
}

Task<ApiAnswer> ApiConnection::postForm(const std::string& path, const std::vector<http::FormPart>& parts) {
  http::EncodedBody form = http::encodeMultipart(parts);
  http::Request request;
  // Taken from the encoder and not written as a fixed text, because a multipart content type names
  // the boundary that separates the parts in these very bytes.
  request.contentType = form.contentType;
  request.body = std::move(form.bytes);
  return exchange(core_, path, std::move(request));
}

namespace result {

// Checks no shape, unlike the typed kinds: null, a text or a list passes through, and the caller
// must test what it got.
JsonValue raw(const ApiAnswer& answer) { return answer.data; }

}  // namespace result

}  // namespace till
