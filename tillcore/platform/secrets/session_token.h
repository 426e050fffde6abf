#pragma once
// The session token of the signed-in cashier: read once from the desktop session's
// Secret Service and then held in memory, because the REST client reads it synchronously
// when it builds a request.
//
// - set() updates memory at once, then the Secret Service; clear() empties both.
// - Calls to the Secret Service run one after another, in the order they were made.
// - When the service cannot be reached, the token is kept for this run only: one console
//   warning says so (never with the token), later calls stay in memory, and nothing is
//   written to a file instead.

#include <cstdint>
#include <string>

#include "platform/async/task.h"

namespace till {

class SessionToken {
 public:
  SessionToken() = default;
  SessionToken(const SessionToken&) = delete;
  SessionToken& operator=(const SessionToken&) = delete;

  // The process-wide token, created at first use and never released.
  static SessionToken& shared();

  // Reads the stored token once; later calls complete at once. Never fails.
  Task<void> load();
  // The token in memory; empty when there is none.
  const std::string& value() const { return value_; }
  // Complete when the Secret Service has the new state (or was found unreachable). Never fail.
  Task<void> set(std::string token);
  Task<void> clear();

  bool serviceReachable() const { return reachable_; }

 private:
  Task<void> afterPrevious(Task<void> previous, int op, std::string token);
  void serviceUnreachable(const std::exception& error);

  std::string value_;
  std::uint64_t changes_ = 0;
  bool loaded_ = false;
  bool reachable_ = true;
  Task<void> last_ = ready();
};

}  // namespace till
