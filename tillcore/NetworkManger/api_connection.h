#pragma once
// The machinery under ApiClient: one configured HTTP client with its hooks, in this order
// on every request:
//   content type  "application/json" for a map body, "multipart/form-data" for a form;
//   cookies       the jar's "cookie" header before, its "set-cookie" headers stored after;
//   request log   method, path and status only, when request logging is on;
//   session check a 200-299 answer whose body is an object with "status" the number 401
//                 prints one line and calls the session-expired handler; the answer then
//                 goes on unchanged.
// Answers outside 200-299 fail as ApiErrorKind::badStatus with the answer attached.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "NetworkManger/api_error.h"
#include "platform/async/task.h"
#include "platform/http/cookie_jar.h"
#include "platform/http/http_session.h"

namespace till {

// The memory an answer's decoded tree may take: a few bytes of text can decode to many times
// their size (each "[]," takes 48 bytes), so the byte limit alone does not bound it.
inline constexpr std::size_t kMaxAnswerTreeBytes = 512 * 1024 * 1024;

struct ApiClientOptions {
  http::Timeouts timeouts;    // 30 s / 30 s / 60 s
  std::string trustedCaFile;  // tests: trust this PEM file instead of the system's
  std::size_t maxAnswerBytes = http::kMaxAnswerBytes;
  // Past it the answer is refused as one over maxAnswerBytes is.
  std::size_t maxAnswerTreeBytes = kMaxAnswerTreeBytes;
};

class ApiConnection {
 public:
  // `baseAddress` ends in "/"; the token is sent as "authkey" (an empty value when none).
  ApiConnection(std::string baseAddress, std::string token, std::shared_ptr<http::PersistCookieJar> jar,
                const ApiClientOptions& options);
  ~ApiConnection();
  ApiConnection(const ApiConnection&) = delete;
  ApiConnection& operator=(const ApiConnection&) = delete;

  // POSTs the body as JSON to base address + path. The task keeps what it needs alive.
  Task<ApiAnswer> postJson(const std::string& path, const nlohmann::ordered_json& body);
  // The text postJson sends for a body (text that is not UTF-8 replaced); pure work, so a
  // large body may be written on a worker.
  static std::string bodyText(const nlohmann::ordered_json& body);
  // Reads an accepted answer's text into the caller's records; false when it is not sure of
  // the text, which then goes the general road. It runs on a worker (platform/async/worker.h):
  // it writes only into what it owns with the caller (a shared_ptr it holds), and a failure
  // it throws fails the request.
  // The reader may take the text (move it out) to keep it.
  using ListTextReader = std::function<bool(std::string& text)>;
  // As postJson, but an accepted JSON answer whose text is a list goes to `read` undecoded
  // first (a catalogue of a few hundred megabytes never becomes a tree); when `read` took it,
  // the answer's data is null. The reader runs before the task ends, while the caller awaits.
  // The body comes as its text (bodyText), so that a large one is written off the loop.
  Task<ApiAnswer> postJsonReadingList(const std::string& path, std::string bodyText, ListTextReader read);
  // POSTs a multipart form.
  Task<ApiAnswer> postForm(const std::string& path, const std::vector<http::FormPart>& parts);

  const std::string& baseAddress() const;

  struct Core;  // shared with the requests still running

 private:
  std::shared_ptr<Core> core_;
};

// The session check's handler (the app frame installs the session-expired dialog here).
// Runs on the main loop right when such an answer arrives; the request does not wait for it.
void setSessionExpiredHandler(std::function<void()> handler);

// The request log is on in debug builds and off in release builds; tests switch it.
void setRequestLogging(bool on);

// The four result kinds. `read` turns a JSON object into the record and throws on a member
// of the wrong type. Typed kinds count an empty text as no value.
namespace result {

JsonValue raw(const ApiAnswer& answer);

template <class Reader>
auto recordOrAbsent(const ApiAnswer& answer, Reader read)
    -> std::optional<decltype(read(answer.data.json()))> {
  const auto& d = answer.data.json();
  if (d.is_null() || (d.is_string() && d.get_ref<const std::string&>().empty())) return std::nullopt;
  if (!d.is_object()) throw ApiDecodingError("The answer is not a JSON object.");
  return read(d);
}

template <class Reader>
auto record(const ApiAnswer& answer, Reader read) -> decltype(read(answer.data.json())) {
  const auto& d = answer.data.json();
  if (!d.is_object()) throw ApiDecodingError("The answer is not a JSON object.");
  return read(d);
}

template <class Reader>
auto listOf(const ApiAnswer& answer, Reader read) -> std::vector<decltype(read(answer.data.json()))> {
  const auto& d = answer.data.json();
  if (!d.is_array()) throw ApiDecodingError("The answer is not a JSON array.");
  std::vector<decltype(read(answer.data.json()))> out;
  out.reserve(d.size());
  for (const auto& element : d) {
    if (!element.is_object()) throw ApiDecodingError("An element of the answer is not a JSON object.");
    out.push_back(read(element));
  }
  return out;
}

}  // namespace result

}  // namespace till
