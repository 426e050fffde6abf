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
// Domain attribute that does not domain-match the host is ignored, Secure cookies go only
// over https. The folder is 0700, the files 0600 and each is replaced by a rename.
// File work is synchronous and small; the jar is used from the main loop only.

#include <map>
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

    bool expired(long long now) const;
    std::string text() const;  // the stored cookie text, with ";_crt="
  };

 private:
  using PathMap = std::map<std::string, std::vector<Cookie>>;  // path -> cookies in storing order
  struct HostEntry {
    bool loaded = false;
    PathMap cookies;
  };

  void ensureStarted();
  void ensureHostLoaded(const std::string& host);
  void storeOne(const std::string& host, const std::string& requestPath, const std::string& header,
                bool& domainsChanged, long long now);
  void writeIndex();
  void writeDomains();
  void writeHost(const std::string& host);
  void writeFile(const std::string& name, const std::string& text);

  std::string folder_;
  std::string dir_;
  bool started_ = false;
  bool dead_ = false;
  std::vector<std::string> index_;
  std::map<std::string, HostEntry> hosts_;
  std::map<std::string, PathMap> domains_;
};

}  // namespace till::http
