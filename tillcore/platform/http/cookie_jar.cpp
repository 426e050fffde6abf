/*
 * Keeps HTTP cookies in memory and in a private folder of JSON files, and builds the cookie header
 * for a request. The first use creates the folders and reads the list of hosts and the domain
 * cookies; a host's own file is read when that host is first needed. saveFromResponse takes in an
 * answer's cookies, drops the oldest past the limits and rewrites the files concerned, while
 * cookieHeader picks by host, path and scheme. Host and domain cookies live in separate maps,
 * keyed by path and then name. No lock is taken here, so calls on one jar must not overlap.
 */
#include "platform/http/cookie_jar.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/ascii_text.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace till::http {
namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kWorkFolder = "ie1_ps1";  // ignore expiry on, keep session cookies on

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

long long nowSeconds() { return clock().nowMs() / 1000; }

// Takes an optional "-" and digits only: "", "-", "+5" and "5s" give nothing. A number too long
// for the type becomes the largest value, so an enormous Max-Age stays far in the future instead
// of being ignored; its negative is still representable.
std::optional<long long> parseInteger(std::string_view text) {
  long long v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  bool negative = !text.empty() && text[0] == '-';
  if (negative) ++first;
  if (first == last || !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  auto [p, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) v = std::numeric_limits<long long>::max();
  return negative ? -v : v;
}

std::optional<long long> parseHttpDate(const std::string& text) {
  GDateTime* dt = soup_date_time_new_from_http_string(text.c_str());
  if (!dt) return std::nullopt;
  long long v = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return v;
}

// GDateTime covers the years 1 to 9999 and gives null outside them, so the time is clamped first.
// A time before 1970 is written as the first second of that year, which is still in the past.
std::string httpDate(long long unixSeconds) {
  constexpr long long kMax = 253402300799;  // 9999-12-31T23:59:59Z
  GDateTime* dt = g_date_time_new_from_unix_utc(std::clamp(unixSeconds, 0LL, kMax));
  char* text = soup_date_time_to_string(dt, SOUP_DATE_HTTP);
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(dt);
  return out;
}

bool isIpLiteral(const std::string& host) { return g_hostname_is_ip_address(host.c_str()); }

// The dot test keeps the match on a label border: for "shop.test", "till.shop.test" has a dot at
// 14 - 9 - 1 = 4 and matches, while "myshop.test" has "y" at 1 and does not. An IP address matches
// only itself.
bool domainMatch(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return !isIpLiteral(host) && host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// "/shop" covers "/shop" and "/shop/cart" but not "/shopping", where the next character is no
// slash. The first two checks leave only request paths longer than the cookie path, so the index
// is in range.
bool pathMatch(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// Keeps what stands before the last slash: "/shop/cart" gives "/shop", "/cart" gives "/".
std::string defaultPath(const std::string& uriPath) {
  if (uriPath.empty() || uriPath[0] != '/') return "/";
  auto last = uriPath.rfind('/');
  if (last == 0) return "/";
  return uriPath.substr(0, last);
}

struct Address {
  std::string scheme;
  std::string host;
  std::string path;
};

// Scheme and host are lower-cased because the later comparisons, and the file name made from the
// host, are case-sensitive. An empty path becomes "/", as in an address without one.
std::optional<Address> parseAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  Address a;
  a.scheme = asciiLower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  a.host = asciiLower(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  a.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  if (a.path.empty()) a.path = "/";
  g_uri_unref(uri);
  return a;
}

// RFC 6265 section 5.2; `requestPath` is used for a missing or bad Path attribute.
std::optional<PersistCookieJar::Cookie> parseCookie(const std::string& text, const std::string& requestPath) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  while (true) {
    auto semi = rest.find(';');
    pieces.emplace_back(rest.substr(0, semi));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  // Only the first "=" divides name and value, so "a=b=c" is the cookie a with the value "b=c". A
  // text without "=" or with an empty name is no cookie.
  auto eq = pieces[0].find('=');
  if (eq == std::string::npos) return std::nullopt;
  PersistCookieJar::Cookie c;
  c.name = trim(std::string_view(pieces[0]).substr(0, eq));
  c.value = trim(std::string_view(pieces[0]).substr(eq + 1));
  if (c.name.empty()) return std::nullopt;
  c.path = defaultPath(requestPath);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    auto aeq = pieces[i].find('=');
    std::string name = asciiLower(trim(std::string_view(pieces[i]).substr(0, aeq)));
    std::string value = aeq == std::string::npos ? "" : trim(std::string_view(pieces[i]).substr(aeq + 1));
    if (name == "expires") {
      c.expires = parseHttpDate(value);
    } else if (name == "max-age") {
      if (auto v = parseInteger(value)) c.maxAge = *v;
    } else if (name == "domain") {
      while (!value.empty() && value[0] == '.') value.erase(0, 1);
      if (!value.empty()) c.domain = asciiLower(value);
    } else if (name == "path") {
      if (!value.empty() && value[0] == '/') c.path = value;
    } else if (name == "secure") {
      c.secure = true;
    } else if (name == "httponly") {
      c.httpOnly = true;
    } else if (name == "samesite") {
      c.sameSite = value;
    } else if (name == "_crt") {
      if (auto v = parseInteger(value)) c.created = *v;
    }
  }
  return c;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using PathMap = std::map<std::string, std::map<std::string, PersistCookieJar::Cookie>>;

// Leaves out expired cookies and paths with none left, so they vanish from disk at the next write
// while the map in memory is unchanged.
Json writePathMap(const PathMap& paths, long long now) {
  Json out = Json::object();
  for (const auto& [path, cookies] : paths) {
    Json names = Json::object();
    // Names are unique in the map: appended in order, not searched for on every insert.
    auto& members = names.get_ref<Json::object_t&>();
    for (const auto& [name, c] : cookies) {
      if (!c.expired(now)) members.emplace_back(name, c.text());
    }
    if (!names.empty()) out[path] = std::move(names);
  }
  return out;
}

std::size_t countOf(const PathMap& paths) {
  std::size_t n = 0;
  for (const auto& [path, cookies] : paths) n += cookies.size();
  return n;
}

// Creation times are whole seconds, and cookies of one answer share the same one; order, counted
// up as they arrive, decides then.
bool older(const PersistCookieJar::Cookie& a, const PersistCookieJar::Cookie& b) {
  return a.created != b.created ? a.created < b.created : a.order < b.order;
}

std::optional<Json> parseJson(const std::string& text) {
  try {
    return parseJsonText(text);
  } catch (const JsonTextError&) {
    return std::nullopt;
  }
}

}  // namespace

bool PersistCookieJar::Cookie::expired(long long now) const {
  // Max-Age wins over Expires when both are set. With created 1000 and Max-Age 60 the cookie is
  // expired from second 1060 on; the sum is capped at the largest value so that it cannot overflow
  // at the top. A cookie with neither attribute does not expire here.
  if (maxAge) {
    if (*maxAge <= 0) return true;
    long long until = *maxAge > std::numeric_limits<long long>::max() - created
                          ? std::numeric_limits<long long>::max()
                          : created + *maxAge;
    return until <= now;
  }
  if (expires) return *expires <= now;
  return false;
}

std::string PersistCookieJar::Cookie::text() const {
  std::string out = name + "=" + value;
  if (expires) out += "; Expires=" + httpDate(*expires);
  if (maxAge) out += "; Max-Age=" + std::to_string(*maxAge);
  if (!domain.empty()) out += "; Domain=" + domain;
  out += "; Path=" + path;
  if (secure) out += "; Secure";
  if (httpOnly) out += "; HttpOnly";
  if (!sameSite.empty()) out += "; SameSite=" + sameSite;
  // Must stay last: readPathMap cuts at the last ";_crt=" to measure the size without the jar's
  // own addition.
  out += ";_crt=" + std::to_string(created);
  return out;
}

// Touches no disk; ensureStarted makes the folders at the first use.
PersistCookieJar::PersistCookieJar(std::string folder)
    : folder_(std::move(folder)), dir_(folder_ + "/" + kWorkFolder) {}

// The host becomes a file name in the jar's folder, so slashes are refused and letters must be
// lower case. Empty labels are refused too, which keeps out ".." and names starting with a dot,
// such as the jar's own .index and .domains. IP addresses skip the label rules because IPv6 has
// colons.
bool PersistCookieJar::acceptableHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.find('/') != std::string::npos || host.find('\\') != std::string::npos) return false;
  if (isIpLiteral(host)) return host != "." && host != "..";
  std::size_t start = 0;
  while (start <= host.size()) {
    auto dot = host.find('.', start);
    std::string_view label =
        std::string_view(host).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

std::vector<std::string> PersistCookieJar::splitSetCookie(const std::string& header) {
  // A comma starts a new cookie when the text after it, up to the next ";" or ",", holds
  // a "=": so the comma of an Expires date never splits, wherever the attribute stands.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] != ',') continue;
    auto end = header.find_first_of(";,", i + 1);
    std::string_view next =
        std::string_view(header).substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    // "a=1, b=2; Path=/" gives "a=1" and "b=2; Path=/", while "a=x, y" stays whole, as " y" holds
    // no "=".
    if (next.find('=') == std::string_view::npos) continue;
    out.push_back(trim(std::string_view(header).substr(start, i - start)));
    start = i + 1;
  }
  out.push_back(trim(std::string_view(header).substr(start)));
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

// A folder of the jar that a file stands in: one console line, the file is moved aside so
// the next run can make the folder, and the jar keeps nothing for this run (requests go on).
bool PersistCookieJar::makeFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as something other than a folder and is
  // moved aside like a file.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if ((st.st_mode & 0777) != 0700) ::chmod(path.c_str(), 0700);
      return true;
    }
    std::string aside = path + ".moved-" + std::to_string(clock().nowMs());
    consoleLine("The cookie folder " + path + " is taken by a file, moved to " + aside +
                "; cookies are not kept in this run.");
    if (g_rename(path.c_str(), aside.c_str()) != 0)
      consoleLine("Cannot move " + path + " aside: " + std::string(g_strerror(errno)));
    return false;
  }
  if (g_mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw CookieError("Cannot create the cookie folder: " + std::string(g_strerror(errno)));
  return true;
}

// started_ is set only once the folders have been dealt with, so a CookieError on the way leaves
// the next call to try again. A folder taken by a file instead turns the jar off for the rest of
// the run.
void PersistCookieJar::ensureStarted() {
  if (started_) return;
  std::string parent = std::filesystem::path(folder_).parent_path().string();
  if (!parent.empty() && g_mkdir_with_parents(parent.c_str(), 0700) != 0)
    throw CookieError("Cannot create the cookie folder: " + std::string(g_strerror(errno)));
  if (!makeFolder(folder_) || !makeFolder(dir_)) {
    started_ = true;
    disabled_ = true;
    return;
  }
  started_ = true;
  if (auto text = readWholeFile(dir_ + "/.index")) {
    auto j = parseJson(*text);
    bool good =
        j && j->is_array() && std::all_of(j->begin(), j->end(), [](const Json& h) { return h.is_string(); });
    if (good) {
      for (const auto& h : *j) {
        std::string host = h.get<std::string>();
        // A listed host is later used as a file name, so one that fails the check is skipped, as
        // is a duplicate.
        if (!acceptableHost(host) || hosts_.count(host)) continue;
        index_.push_back(host);
        hosts_[host];
      }
    } else {
      g_unlink((dir_ + "/.index").c_str());
    }
  }
  if (auto text = readWholeFile(dir_ + "/.domains")) {
    auto j = parseJson(*text);
    bool good = j && j->is_object();
    // Gathered apart and taken over only when every domain reads well, so a damaged file leaves no
    // half-read cookies behind; it is removed instead.
    std::map<std::string, PathMap> loaded;
    if (good) {
      for (const auto& [domain, paths] : j->items()) {
        auto map = readPathMap(paths, domain);
        if (!map) {
          good = false;
          break;
        }
        loaded[domain] = std::move(*map);
      }
    }
    if (good) {
      domains_ = std::move(loaded);
      Changes changes;
      keepWithinLimits(changes);
      writeChanges(changes);
    } else {
      g_unlink((dir_ + "/.domains").c_str());
    }
  }
}

std::optional<PersistCookieJar::PathMap> PersistCookieJar::readPathMap(const std::string& text,
                                                                       const std::string& domain) {
  auto j = parseJson(text);
  if (!j) return std::nullopt;
  return readPathMap(*j, domain);
}

// Reads {path: {name: text}}; nullopt when it is not that shape. Linear in the number of
// cookies: each lands in its place in the maps by path and name.
std::optional<PersistCookieJar::PathMap> PersistCookieJar::readPathMap(const nlohmann::ordered_json& j,
                                                                       const std::string& domain) {
  if (!j.is_object()) return std::nullopt;
  PathMap out;
  for (const auto& [path, names] : j.items()) {
    if (!names.is_object()) return std::nullopt;
    for (const auto& [name, cookieText] : names.items()) {
      if (!cookieText.is_string()) return std::nullopt;
      const std::string& t = cookieText.get_ref<const std::string&>();
      auto crt = t.rfind(";_crt=");
      // A wrong shape rejects the whole text, while a single oversized or unreadable cookie is
      // only skipped.
      if ((crt == std::string::npos ? t.size() : crt) > kMaxCookieBytes) continue;
      auto cookie = parseCookie(t, path);
      if (!cookie) continue;
      // The keys around the text decide, not its own Path and Domain: keepWithinLimits finds a
      // cookie again by path and name, so the field and the key must agree. A host's file passes
      // an empty domain.
      cookie->path = path;
      cookie->domain = domain;
      cookie->order = nextOrder_++;
      out[path].insert_or_assign(cookie->name, std::move(*cookie));
    }
  }
  return out;
}

void PersistCookieJar::ensureHostLoaded(const std::string& host) {
  auto it = hosts_.find(host);
  if (it == hosts_.end() || it->second.loaded) return;
  // Set before reading, so a damaged file raises its error once and the next call goes on with an
  // empty entry. cookieHeader lets the error through, saveFromResponse prints it and carries on.
  it->second.loaded = true;
  auto text = readWholeFile(dir_ + "/" + host);
  if (!text) return;
  auto map = readPathMap(*text, "");
  if (!map) {
    g_unlink((dir_ + "/" + host).c_str());
    throw CookieError("The cookie file of " + host + " was damaged and has been removed.");
  }
  it->second.cookies = std::move(*map);
  Changes changes;
  keepWithinLimits(changes);
  writeChanges(changes);
}

std::string PersistCookieJar::cookieHeader(const std::string& url) {
  if (dead_) return "";
  auto address = parseAddress(url);
  if (!address || !acceptableHost(address->host)) return "";
  ensureStarted();
  if (disabled_) return "";
  ensureHostLoaded(address->host);
  bool https = address->scheme == "https";
  // These point into the maps of hosts_ and domains_, so no cookie may be erased or replaced until
  // the header is built.
  std::vector<const Cookie*> chosen;
  // Each source's cookies oldest first, as they were set.
  auto take = [&](const PathMap& paths) {
    auto from = chosen.size();
    for (const auto& [path, cookies] : paths) {
      if (!pathMatch(address->path, path)) continue;
      for (const auto& [name, c] : cookies) {
        // Expiry plays no part in this choice; it is checked when files are written.
        if (c.secure && !https) continue;
        chosen.push_back(&c);
      }
    }
    std::sort(chosen.begin() + static_cast<std::ptrdiff_t>(from), chosen.end(),
              [](const Cookie* a, const Cookie* b) { return older(*a, *b); });
  };
  if (auto it = hosts_.find(address->host); it != hosts_.end()) take(it->second.cookies);
  for (const auto& [domain, paths] : domains_) {
    if (domainMatch(address->host, domain)) take(paths);
  }
  // Longer paths first; within one length the host's own cookies, then the domains'.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
  std::string out;
  for (const Cookie* c : chosen) {
    if (!out.empty()) out += "; ";
    out += c->name + "=" + c->value;
  }
  return out;
}

void PersistCookieJar::storeOne(const std::string& host, bool https, const std::string& requestPath,
                                const std::string& header, Changes& changes, long long now) {
  if (header.size() > kMaxCookieBytes) return;
  auto cookie = parseCookie(header, requestPath);
  if (!cookie) return;
  if (cookie->secure && !https) return;  // only a secure channel may set a Secure cookie
  cookie->created = now;
  cookie->order = nextOrder_++;
  if (!cookie->domain.empty()) {
    if (!domainMatch(host, cookie->domain)) return;  // a Domain the host may not set
    if (soup_tld_domain_is_public_suffix(cookie->domain.c_str())) {
      // "com", "co.uk": a cookie for every site under it. Only the suffix itself may set
      // one, and then for itself alone.
      if (cookie->domain != host) return;
      cookie->domain.clear();
    }
  }
  const std::string path = cookie->path;
  if (!cookie->domain.empty()) {
    std::string domain = cookie->domain;
    // A cookie with the same domain, path and name is replaced whole, creation time and order
    // included, so it counts as the newest from now on.
    domains_[domain][path].insert_or_assign(cookie->name, std::move(*cookie));
    changes.domains = true;
  } else {
    // The host needs no mark in changes: saveFromResponse lists it beforehand.
    hosts_[host].cookies[path].insert_or_assign(cookie->name, std::move(*cookie));
  }
}

// Past 50 cookies of one host or domain, or 3,000 in memory in all, the oldest are dropped.
void PersistCookieJar::keepWithinLimits(Changes& changes) {
  struct Place {
    PathMap* paths;
    const std::string* host;  // null for a domain's cookies
  };
  std::vector<Place> places;
  // Hosts whose file has not been read have empty maps, so they do not count and are not marked
  // for writing here, which would replace their files with nothing.
  for (auto& [host, entry] : hosts_) places.push_back({&entry.cookies, &host});
  for (auto& [domain, paths] : domains_) places.push_back({&paths, nullptr});

  struct Ref {
    const Cookie* cookie;
    std::size_t place;
  };
  auto drop = [&](const Ref& r) {
    Place& p = places[r.place];
    auto path = p.paths->find(r.cookie->path);
    // Copied because erase destroys the cookie that r points to; r.cookie must not be used after
    // it.
    std::string name = r.cookie->name;
    path->second.erase(name);
    if (path->second.empty()) p.paths->erase(path);
    if (p.host) {
      if (std::find(changes.hosts.begin(), changes.hosts.end(), *p.host) == changes.hosts.end())
        changes.hosts.push_back(*p.host);
    } else {
      changes.domains = true;
    }
  };
  auto byAge = [](const Ref& a, const Ref& b) { return older(*a.cookie, *b.cookie); };

  std::size_t total = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    std::size_t n = countOf(*places[i].paths);
    // With 53 cookies and the limit of 50 the three oldest go. Erasing from a std::map leaves
    // pointers to the other cookies valid, so the sorted list can be worked off one by one.
    if (n > kMaxPerDomain) {
      std::vector<Ref> refs;
      for (const auto& [path, cookies] : *places[i].paths)
        for (const auto& [name, c] : cookies) refs.push_back({&c, i});
      std::sort(refs.begin(), refs.end(), byAge);
      for (std::size_t k = 0; k < n - kMaxPerDomain; ++k) drop(refs[k]);
      n = kMaxPerDomain;
    }
    total += n;
  }
  if (total <= kMaxCookies) return;
  // Collected again after the drops above, now across all places: 3,005 cookies would lose the
  // five oldest, whichever host or domain they belong to.
  std::vector<Ref> refs;
  for (std::size_t i = 0; i < places.size(); ++i)
    for (const auto& [path, cookies] : *places[i].paths)
      for (const auto& [name, c] : cookies) refs.push_back({&c, i});
  std::sort(refs.begin(), refs.end(), byAge);
  for (std::size_t k = 0; k < total - kMaxCookies; ++k) drop(refs[k]);
}

void PersistCookieJar::writeChanges(const Changes& changes) {
  for (const auto& host : changes.hosts) writeHost(host);
  if (changes.domains) writeDomains();
}

void PersistCookieJar::saveFromResponse(const std::string& url,
                                        const std::vector<std::string>& setCookieHeaders) {
  if (dead_ || setCookieHeaders.empty()) return;
  auto address = parseAddress(url);
  if (!address || !acceptableHost(address->host)) return;
  ensureStarted();
  if (disabled_) return;
  // A damaged host file is dropped here: the answer's cookies replace it.
  try {
    ensureHostLoaded(address->host);
  } catch (const CookieError& e) {
    consoleLine(e.what());
  }
  bool newHost = !hosts_.count(address->host);
  HostEntry& entry = hosts_[address->host];
  // A later ensureHostLoaded must not read the file over the cookies stored below.
  entry.loaded = true;
  if (newHost) index_.push_back(address->host);
  Changes changes;
  changes.hosts.push_back(address->host);
  long long now = nowSeconds();
  const bool https = address->scheme == "https";
  for (const auto& header : setCookieHeaders) {
    for (const auto& one : splitSetCookie(header))
      storeOne(address->host, https, address->path, one, changes, now);
  }
  keepWithinLimits(changes);
  // The index goes first: if writing the host's file then fails, the index names a host without a
  // file, which ensureHostLoaded treats as empty.
  if (newHost) writeIndex();
  writeChanges(changes);
}

void PersistCookieJar::writeIndex() {
  Json j = Json::array();
  for (const auto& h : index_) j.push_back(h);
  writeFile(".index", j.dump());
}

void PersistCookieJar::writeDomains() {
  long long now = nowSeconds();
  Json j = Json::object();
  for (const auto& [domain, paths] : domains_) {
    Json p = writePathMap(paths, now);
    if (!p.empty()) j[domain] = std::move(p);
  }
  writeFile(".domains", j.dump());
}

void PersistCookieJar::writeHost(const std::string& host) {
  writeFile(host, writePathMap(hosts_[host].cookies, nowSeconds()).dump());
}

void PersistCookieJar::writeFile(const std::string& name, const std::string& text) {
  // Written to a temporary file in the same folder and then renamed over the target, which
  // replaces it in one step: a failed write leaves the old file whole. Mode 0600 keeps the cookies
  // readable to their owner only.
  std::string tmp = dir_ + "/.tmp-XXXXXX";
  int fd = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) throw CookieError("Cannot write a cookie file: " + std::string(g_strerror(errno)));
  std::size_t done = 0;
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
  // done until all is out.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close and unlink may change errno before the message is built.
      int err = errno;
      ::close(fd);
      g_unlink(tmp.c_str());
      throw CookieError("Cannot write a cookie file: " + std::string(g_strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (g_rename(tmp.c_str(), (dir_ + "/" + name).c_str()) != 0) {
    int err = errno;
    g_unlink(tmp.c_str());
    throw CookieError("Cannot write a cookie file: " + std::string(g_strerror(err)));
  }
}

void PersistCookieJar::deleteAll() {
  // Set first, so the jar neither sends nor stores anything afterwards, even when removing the
  // folder fails. Only the working folder goes; the one around it stays.
  dead_ = true;
  index_.clear();
  hosts_.clear();
  domains_.clear();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  if (ec) throw CookieError("Cannot remove the cookie folder: " + ec.message());
}

}  // namespace till::http
