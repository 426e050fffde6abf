#pragma once
// The session token in the desktop session's Secret Service (libsecret): one item, labelled
// "Corvane POS session token", with the attribute name = "jWTToken" under this application's
// schema, in the default collection. Every call is asynchronous on the main loop and fails with
// SecretServiceError when the service cannot be reached; the token itself never appears in an
// error message.

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/async/task.h"

namespace till::secrets {

class SecretServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stored token, or nothing when none is stored.
Task<std::optional<std::string>> lookupToken();
// Stores (or replaces) the token.
Task<void> storeToken(std::string token);
// Deletes the token; deleting when none is stored succeeds.
Task<void> clearToken();

}  // namespace till::secrets
