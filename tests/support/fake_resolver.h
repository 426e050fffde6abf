#pragma once
// A GResolver that answers from a script, installed as GIO's default resolver while alive.
// Host names not in the script fail with "not found"; held answers wait until released.

#include <gio/gio.h>

#include <map>
#include <string>
#include <vector>

namespace till::test {

class FakeResolver {
 public:
  enum class Kind { Addresses, Error, Hold };
  struct Answer {
    Kind kind = Kind::Error;
    std::vector<std::string> addresses;  // IP literals
  };

  FakeResolver();
  ~FakeResolver();
  FakeResolver(const FakeResolver&) = delete;
  FakeResolver& operator=(const FakeResolver&) = delete;

  // Forgets the script and the counts (held look-ups stay held).
  void reset();
  void answer(const std::string& host, std::vector<std::string> addresses);
  void fail(const std::string& host);
  void hold(const std::string& host);
  // Ends the held look-ups of a host with these addresses (cancelled ones end as cancelled).
  void release(const std::string& host, std::vector<std::string> addresses);

  int lookups(const std::string& host) const;
  int cancelled() const;
  // The look-ups asked so far, in order.
  const std::vector<std::string>& asked() const;
};

}  // namespace till::test
