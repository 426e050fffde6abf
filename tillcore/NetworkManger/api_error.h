#pragma once
// What a request of the REST client yields: the decoded answer, or an ApiError of one kind.

#include <optional>
#include <stdexcept>
#include <string>

#include "Models/json_value.h"
#include "platform/http/http_session.h"

namespace till {

// An answer of the store's service. `data` is the decoded body: parsed JSON for a JSON
// media type, otherwise the body as a UTF-8 text; null stands for "no value".
struct ApiAnswer {
  int statusCode = 0;
  std::string statusMessage;
  http::Headers headers;
  JsonValue data;
  std::size_t bodyBytes = 0;  // the size of the body it was decoded from
};

// Answers larger than this are decoded off the UI loop (into their tree, and by the readers
// that build records of them): one frame cannot hold their decoding.
inline constexpr std::size_t kOffLoopAnswerBytes = 1024 * 1024;

enum class ApiErrorKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badStatus,  // the answer is attached
  connectionError,
  cookieFailure,
  other,
};

// The kind's name for messages and the request log ("receive time-out").
const char* apiErrorKindName(ApiErrorKind kind);

class ApiError : public std::runtime_error {
 public:
  ApiError(ApiErrorKind kind, const std::string& message, std::optional<ApiAnswer> answer = std::nullopt,
           bool mayHaveReached = false, bool unreachable = false)
      : std::runtime_error(message),
        kind_(kind),
        answer_(std::move(answer)),
        mayHaveReached_(mayHaveReached || answer_.has_value()),
        unreachable_(unreachable && !mayHaveReached_) {}
  ApiErrorKind kind() const { return kind_; }
  // The answer of a bad status (and of nothing else).
  const std::optional<ApiAnswer>& answer() const { return answer_; }
  // False only when the request cannot have reached the server (it failed before the
  // connection was made, or was never sent); always true when an answer came.
  bool mayHaveReached() const { return mayHaveReached_; }
  // The store could not be reached: no connection to it was made (http::HttpError's).
  bool unreachable() const { return unreachable_; }

 private:
  ApiErrorKind kind_;
  std::optional<ApiAnswer> answer_;
  bool mayHaveReached_;
  bool unreachable_;
};

// An answer that does not fit the endpoint's result kind (a list where a record was due).
struct ApiDecodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace till
