/*
 * Holds the token in memory and carries its changes to the secret service as a chain of tasks.
 * Loading, setting and clearing each replace last_ with a step that first awaits the former one,
 * while value_ changes without waiting in set() and clear().
 */
#include "platform/secrets/session_token.h"

#include "platform/console.h"
#include "platform/secrets/secret_service.h"

namespace till {
namespace {

enum Op { kLoad, kStore, kClear };

}  // namespace

SessionToken& SessionToken::shared() {
  static SessionToken* token = new SessionToken();
  return *token;
}

void SessionToken::serviceUnreachable(const std::exception& error) {
  if (!reachable_) return;
  reachable_ = false;
  // The service's messages name the bus and the call, never the secret.
  consoleLine(std::string("The desktop session's secret store cannot be reached; the session token is kept "
                          "for this run only (") +
              error.what() + ")");
}

Task<void> SessionToken::afterPrevious(Task<void> previous, int op, std::string token) {
  co_await previous;
  // Checked after the wait, so a failure in one step also skips the steps already queued behind
  // it.
  if (!reachable_) co_return;
  try {
    switch (op) {
      case kLoad: {
        // A set() or clear() made while the lookup ran is newer than what the service had.
        std::uint64_t before = changes_;
        auto stored = co_await secrets::lookupToken();
        // If changes_ was 0 and a set() during the lookup made it 1, the looked-up token is
        // dropped.
        if (stored && changes_ == before) value_ = std::move(*stored);
        break;
      }
      case kStore:
        co_await secrets::storeToken(std::move(token));
        break;
      case kClear:
        co_await secrets::clearToken();
        break;
    }
  } catch (const std::exception& e) {
    serviceUnreachable(e);
  }
}

Task<void> SessionToken::load() {
  if (loaded_) return last_;
  loaded_ = true;
  last_ = afterPrevious(last_, kLoad, {});
  return last_;
}

Task<void> SessionToken::set(std::string token) {
  value_ = token;
  ++changes_;
  last_ = afterPrevious(last_, kStore, std::move(token));
  return last_;
}

Task<void> SessionToken::clear() {
  value_.clear();
  ++changes_;
  last_ = afterPrevious(last_, kClear, {});
  return last_;
}

}  // namespace till
