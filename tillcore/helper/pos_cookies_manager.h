#pragma once
// PosCookies: the process-wide holder of the persistent cookie jar that every request of
// the REST client sends and receives cookies through. The jar lives in
// "<documents>/.cookies"; a logout replaces it by a fresh, empty one.

#include <memory>

#include "platform/async/task.h"
#include "platform/http/cookie_jar.h"

namespace till {

class PosCookies {
 public:
  // The instance, created at first use and never released.
  static PosCookies& cookie();

  PosCookies(const PosCookies&) = delete;
  PosCookies& operator=(const PosCookies&) = delete;

  // Puts a new jar over "<documents>/.cookies" in place, creating the folder (0700) when
  // absent. Fails when the folder cannot be made; the previous jar then stays in use.
  Task<void> initCookies();

  // Ends the current jar (its cookies and its working folder; answers still in flight on it
  // store nothing) and starts initCookies without waiting for it.
  void refreshCookies();

  // The jar in use; empty until the first initCookies has completed.
  std::shared_ptr<http::PersistCookieJar> zqPosAppCookies;

 private:
  PosCookies() = default;
};

}  // namespace till
