#pragma once
// A persistent cookie jar over plain files, in the format the application keeps under
// "<documents>/.cookies/ie1_ps1/" (expiry ignored when choosing cookies, session cookies kept):
//
//   .index     JSON array of the host names cookies were stored from
//   .domains   {domain: {path: {name: cookieText}}}  cookies that came with a Domain attribute
//   <host>     {path: {name: cookieText}}            that host's own (host-only) cookies
//
// cookieText is the Set-Cookie form ("sid=abc; Path=/; HttpOnly") followed by ";_crt=" and
// the storing time in Unix seconds. Expired cookies are still sent while in memory and are
// left out whenever their file is written.
//
// Host names become file names, so only plain DNS names and IP literals are accepted; a
// Domain attribute that does not domain-match the host, or that is a public suffix ("com",
// "co.uk"), drops the cookie; Secure cookies are taken and sent only over https. The jar is
// bounded as RFC 6265 section 6.1 has it: a cookie of more than 4,096 bytes is dropped, and
// past 50 cookies of one host or domain, or 3,000 in memory in all, the oldest go first.
// The folders are 0700, the files 0600 and each is replaced by a rename. A folder of the
// jar taken by a file is moved aside and the jar keeps nothing for the run.
// File work is synchronous and small; the jar is used from the main loop only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace till::http {

struct CookieError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PersistCookieJar {
 public:
  // `folder` is the ".cookies" folder; nothing is touched until the first use.
  explicit PersistCookieJar(std::string folder);
  PersistCookieJar(const PersistCookieJar&) = delete;
  PersistCookieJar& operator=(const PersistCookieJar&) = delete;

  // The "cookie" header value for a request to `url`, or "" when nothing matches. Fails
  // with CookieError when the jar's files cannot be read (a damaged host file is deleted,
  // so only this call fails).
  std::string cookieHeader(const std::string& url);

  // Stores the cookies of an answer's "set-cookie" headers for `url`. Fails with
  // CookieError when a file cannot be written; the cookies stay in memory.
  void saveFromResponse(const std::string& url, const std::vector<std::string>& setCookieHeaders);

  // Forgets every cookie and removes the working folder. The jar is dead from then on:
  // it sends nothing and stores nothing, so answers still in flight write no file.
  void deleteAll();
  bool dead() const { return dead_; }

  // The working folder, "<folder>/ie1_ps1".
  const std::string& directory() const { return dir_; }

  // Whether `host` is accepted as a cookie host (and so as a file name).
  static bool acceptableHost(const std::string& host);
  // Splits one header value that may carry several cookies.
  static std::vector<std::string> splitSetCookie(const std::string& header);

  static constexpr std::size_t kMaxCookieBytes = 4096;
  static constexpr std::size_t kMaxPerDomain = 50;
  static constexpr std::size_t kMaxCookies = 3000;

  struct Cookie {
    std::string name;
    std::string value;
    std::optional<long long> expires;  // Unix seconds
    std::optional<long long> maxAge;   // seconds after `created`
    std::string domain;                // empty for a host-only cookie
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    std::string sameSite;
    long long created = 0;
    std::uint64_t order = 0;  // storing or loading order in this run: the tie-break of age

    bool expired(long long now) const;
    std::string text() const;  // the stored cookie text, with ";_crt="
  };

 private:
  using PathMap = std::map<std::string, std::map<std::string, Cookie>>;  // path -> name -> cookie
  struct HostEntry {
    bool loaded = false;
    PathMap cookies;
  };
  // What a store or a load changed, to be written.
  struct Changes {
    std::vector<std::string> hosts;
    bool domains = false;
  };

  void ensureStarted();
  bool makeFolder(const std::string& path);
  void ensureHostLoaded(const std::string& host);
  void storeOne(const std::string& host, bool https, const std::string& requestPath,
                const std::string& header, Changes& changes, long long now);
  void keepWithinLimits(Changes& changes);
  void writeChanges(const Changes& changes);
  std::optional<PathMap> readPathMap(const std::string& text, const std::string& domain);
  std::optional<PathMap> readPathMap(const nlohmann::ordered_json& j, const std::string& domain);
  void writeIndex();
  void writeDomains();
  void writeHost(const std::string& host);
  void writeFile(const std::string& name, const std::string& text);

  std::string folder_;
  std::string dir_;
  bool started_ = false;
  bool dead_ = false;
  bool disabled_ = false;  // its folder was taken by a file: nothing is kept this run
  std::uint64_t nextOrder_ = 0;
  std::vector<std::string> index_;
  std::map<std::string, HostEntry> hosts_;
  std::map<std::string, PathMap> domains_;
};

}  // namespace till::http
