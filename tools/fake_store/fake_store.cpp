/*
 * Plays a point-of-sale web service on the loopback address, answering from JSON data held in
 * memory. Requests arrive in handle, which serves pictures at once, records the others in
 * received_ and, unless a queued script answers instead, passes them to an endpoint function.
 * Those functions read and change data_, so an order made by one call is seen by the next; no
 * change is written back to the data file. Input they cannot use is thrown as BadRequest and
 * leaves as status 400. Held answers wait until releaseHeld, which stop and the destructor call
 * first.
 */
#include "fake_store.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "order_pricing.h"

namespace fake_store {
namespace {

constexpr std::string_view kPrefix = "/wp-json/pos/v1/";

// Changes ASCII letters only, whatever the locale, so header names and coupon codes compare the
// same on every machine; the bytes of an accented UTF-8 letter stay as they are.
std::string lower(std::string s) {
  for (auto& c : s) c = g_ascii_tolower(c);
  return s;
}

// Makes base64 fit for a token or an address: "+" becomes "-", "/" becomes "_" and the padding
// goes. The single byte "a" is "YQ==" in base64 and leaves here as "YQ".
std::string base64url(const std::string& bytes) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = b64;
  g_free(b64);
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  out.erase(std::remove(out.begin(), out.end(), '='), out.end());
  return out;
}

// Writes two digits for each byte, so randomHex(8) is 16 characters long. Only the low eight bits
// of each random number are used.
std::string randomHex(int bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    guint32 v = g_random_int();
    out += kHex[(v >> 4) & 15];
    out += kHex[v & 15];
  }
  return out;
}

// The status is a text inside the JSON and follows success; it does not touch the HTTP status of
// the answer.
Json message(bool success, const std::string& text) {
  return Json{{"success", success}, {"message", text}, {"status", success ? "200" : "400"}};
}

// The service's ids arrive as numbers or as texts.
std::optional<long long> asId(const Json& v) {
  // A number with a fraction loses it here: 12.7 counts as id 12.
  if (v.is_number()) return v.get<long long>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    long long out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up: "12" gives 12, while "12a", " 12" and an empty text give no
    // id.
    if (ec == std::errc() && p == s.data() + s.size()) return out;
  }
  return std::nullopt;
}

// to_chars ignores the locale, so the decimal sign is a point everywhere: 3.5 becomes "3.50".
std::string money(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, p);
}

// Thrown by endpoint functions for a body they cannot use. handle catches this type alone and puts
// its text into the "message" of a 400 answer.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

// handle stores header names in lower case, so the name asked for must be lower case too. Of a
// repeated header the first value counts. The pointer leads into this request and lasts no longer
// than its header list.
const std::string* ReceivedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return &v;
  }
  return nullptr;
}

FakeStore::FakeStore(Json data) : data_(std::move(data)) {
  // Sections absent from the data are added empty, so the endpoint functions can index data_
  // without asking whether a section exists. A section that is present is kept as it is.
  for (const char* key :
       {"accounts", "products", "categories", "customers", "orders", "coupons", "holdCarts"}) {
    if (!data_.contains(key)) data_[key] = Json::array();
  }
  for (const char* key : {"config", "countries", "states"}) {
    if (!data_.contains(key)) data_[key] = Json::object();
  }
  // New records get ids above every id the data holds, as a store's growing ids do.
  for (const char* key : {"orders", "customers", "holdCarts"}) {
    for (const Json& record : data_[key]) {
      if (!record.is_object()) continue;
      for (const char* field : {"id", "order_id"}) {
        // A record may carry either field, as a number or as a text. When the highest id found is
        // 900, nextId_ is at least 900, and since new records increment it before use, the next id
        // is at least 901.
        if (auto id = asId(record.value(field, Json()))) nextId_ = std::max(nextId_, *id);
      }
    }
  }
}

FakeStore::~FakeStore() {
  releaseHeld();
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

Json FakeStore::loadData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the data file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions switched off a broken text comes back as a discarded value, so bad syntax and
  // a wrong top-level type end in the same error, which names the file.
  Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw std::runtime_error("the data file " + path + " is not a JSON object");
  return j;
}

std::string FakeStore::demoDataPath() { return FAKE_STORE_DEMO_DATA; }

void FakeStore::stop() {
  // Paused answers are let go while the server still exists. A second call finds an empty list and
  // a null server_ and does nothing.
  releaseHeld();
  if (!server_) return;
  soup_server_disconnect(server_);
  g_object_unref(server_);
  server_ = nullptr;
}

void FakeStore::listen(int port, const std::string& certFile, const std::string& keyFile) {
  // Takes down a server that is already running, so listening again replaces it rather than
  // leaving the old one behind.
  stop();
  GError* error = nullptr;
  if (!certFile.empty()) {
    GTlsCertificate* cert = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &error);
    if (!cert) {
      std::string text = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot load the certificate: " + text);
    }
    server_ = soup_server_new("tls-certificate", cert, nullptr);
    // The server holds its own reference to the certificate, so this one can be dropped at once.
    g_object_unref(cert);
    tls_ = true;
  } else {
    server_ = soup_server_new(nullptr, nullptr);
  }
  // A null path makes this the handler for all paths. The server keeps the bare this pointer, so
  // the store must stay at its address for as long as the server runs.
  soup_server_add_handler(server_, nullptr, &FakeStore::onRequest, this, nullptr);
  // Binding to loopback keeps the store reachable from this machine only.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  g_object_unref(loopback);
  gboolean ok = soup_server_listen(
      server_, address, static_cast<SoupServerListenOptions>(tls_ ? SOUP_SERVER_LISTEN_HTTPS : 0), &error);
  g_object_unref(address);
  // When listening fails, server_ stays set; the next listen(), stop() or the destructor takes it
  // down.
  if (!ok) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot listen: " + text);
  }
  // With port 0 the system picks a free port, so the real one is read back from the server. Until
  // then storeUrl() has no valid port to give.
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

std::string FakeStore::storeUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

// Queues an answer for one later request. The path is the one handle records, without the service
// prefix, such as "create-order"; several answers for a path are used up in the order they were
// added.
void FakeStore::scriptNext(const std::string& path, ScriptedAnswer answer) {
  scripted_[path].push_back(std::move(answer));
}

void FakeStore::releaseHeld() {
  // The list is emptied before the first message goes on, so an answer held from now on lands in a
  // fresh list. The unref below gives back the reference that handle took when it held the
  // message.
  std::vector<SoupServerMessage*> held = std::move(held_);
  held_.clear();
  for (SoupServerMessage* msg : held) {
    soup_server_message_unpause(msg);
    g_object_unref(msg);
  }
}

// Tells how many orders were really made from this exact data text. handle counts them when the
// endpoint's answer has an "id", even if a script then hides that answer from the client.
int FakeStore::createdOrderCount(const std::string& dataText) const {
  auto it = createdByData_.find(dataText);
  return it == createdByData_.end() ? 0 : it->second;
}

// Counts requests rather than orders, by reading received_ again. One request that a script
// answers without accepting it counts 1 here and 0 in createdOrderCount. Bodies that are not JSON
// objects are passed over.
int FakeStore::createOrderCount(const std::string& dataText) const {
  int count = 0;
  for (const ReceivedRequest& r : received_) {
    if (r.path != "create-order") continue;
    Json body = Json::parse(r.body, nullptr, false);
    if (body.is_object() && body.contains("data") && body["data"] == dataText) ++count;
  }
  return count;
}

std::string FakeStore::issueToken(const std::string& userName) {
  const Json* account = nullptr;
  for (const auto& a : data_["accounts"]) {
    if (a.value("username", "") == userName) account = &a;
  }
  if (!account) throw std::runtime_error("no such account");
  // A copy, so the random "jti" below does not get into the stored account. That value makes two
  // tokens of the same user differ.
  Json claims = account->at("user");
  claims["jti"] = randomHex(8);
  std::string token = base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump()) + "." +
                      base64url(randomHex(16));
  // A token is recognised by being a key of this map, which leads back to the user name; its third
  // part is random and only fills the place of a signature.
  tokens_[token] = userName;
  return token;
}

void FakeStore::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, void* self) {
  static_cast<FakeStore*>(self)->handle(msg, path ? path : "");
}

void FakeStore::handle(SoupServerMessage* msg, const std::string& fullPath) {
  std::string method = soup_server_message_get_method(msg);
  // Uploaded profile pictures are served back, as the site would.
  if (method == "GET" && fullPath.starts_with("/uploads/")) {
    // The 9 skips "/uploads/". uploads_ is keyed by the plain file name while the address carries
    // it escaped. A malformed escape gives null, which is looked up as an empty name and ends in
    // 404.
    char* name = g_uri_unescape_string(fullPath.c_str() + 9, nullptr);
    auto it = uploads_.find(name ? name : "");
    g_free(name);
    if (it == uploads_.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    soup_server_message_set_status(msg, 200, nullptr);
    // Copied, because uploads_ keeps the bytes for later requests.
    soup_server_message_set_response(msg, it->second.first.c_str(), SOUP_MEMORY_COPY,
                                     it->second.second.data(), it->second.second.size());
    return;
  }

  if (method == "GET" && fullPath.starts_with("/pictures/") && fullPath.ends_with(".png")) {
    // Cuts the 10 characters of "/pictures/" and the 4 of ".png": "/pictures/p10000.png" has 20
    // characters, and the 20 - 14 = 6 that remain are "p10000".
    servePicture(msg, fullPath.substr(10, fullPath.size() - 14));
    return;
  }

  if (method == "GET" && fullPath == "/sample-product.png") {
    serveSampleProduct(msg);
    return;
  }

  // The picture requests answered above have returned by now, so they do not show up in received_.
  ReceivedRequest request;
  request.method = method;
  request.path = fullPath.starts_with(kPrefix) ? fullPath.substr(kPrefix.size()) : fullPath;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value))
    request.headers.emplace_back(lower(name), value);
  const char* type = soup_message_headers_get_one(headers, "Content-Type");
  request.contentType = type ? type : "";
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  request.body.assign(data ? data : "", size);
  g_bytes_unref(bytes);
  // Recorded before the answer is chosen, so a request that is refused, spoiled or held still
  // counts as received.
  received_.push_back(request);

  ScriptedAnswer answer;
  bool scripted = false;
  // One queued answer is used up by one request; when the queue is empty, the store answers for
  // itself again.
  if (auto it = scripted_.find(request.path); it != scripted_.end() && !it->second.empty()) {
    answer = std::move(it->second.front());
    it->second.pop_front();
    scripted = true;
  }
  // An accepting script lets the request take full effect before it decides the answer. That is
  // how an order can exist although its client saw an error or a broken connection.
  if (!scripted || answer.accept) {
    ScriptedAnswer own;
    if (!fullPath.starts_with(kPrefix)) {
      own.status = 404;
      own.body = R"({"code":"rest_no_route","message":"No route was found matching the URL."})";
    } else if (method != "POST") {
      own.status = 405;
      own.body = R"({"code":"rest_no_route","message":"Only POST is served."})";
    } else {
      // Stays null when the key is absent, unknown or logged out; what that means is left to each
      // endpoint. Otherwise it points into data_, so updateManager changes the stored account
      // itself.
      Json* account = nullptr;
      if (const std::string* key = request.header("authkey")) {
        if (auto t = tokens_.find(*key); t != tokens_.end()) {
          for (auto& a : data_["accounts"]) {
            if (a.value("username", "") == t->second) account = &a;
          }
        }
      }
      try {
        Json out;
        // Kept apart from dispatch because its body is a multipart form, which the JSON parsing
        // below would refuse.
        if (request.path == "update-manager") {
          out = account ? updateManager(msg, account)
                        : Json{{"status", 401}, {"success", false}, {"message", "Session expired"}};
        } else {
          Json parsed = Json::parse(request.body, nullptr, false);
          if (parsed.is_discarded() || !parsed.is_object())
            throw BadRequest("The body is not a JSON object.");
          out = dispatch(request.path, parsed, account, own);
          // The expired-session envelope has no "id", so a refused order is not counted.
          if (request.path == "create-order" && out.contains("id"))
            ++createdByData_[parsed.value("data", "")];
        }
        own.body = out.dump();
      } catch (const BadRequest& e) {
        own.status = 400;
        own.body = Json{{"code", "rest_invalid_param"}, {"message", e.what()}}.dump();
      }
    }
    if (!scripted) {
      answer = std::move(own);
    } else if (answer.status == 200 && answer.body.empty()) {
      // A script that left status 200 and an empty body passes on the real answer, with its
      // headers added to the script's own. A scripted 500 keeps its own status and body even
      // though the request was carried out.
      answer.status = own.status;
      answer.body = std::move(own.body);
      for (auto& h : own.headers) answer.headers.push_back(std::move(h));
    }
  }
  if (answer.fault != ScriptedAnswer::Fault::none) {
    spoil(msg, answer.fault, answer);
    return;
  }

  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  // Appended rather than replaced, so that several headers of one name, such as two cookies, all
  // go out.
  for (const auto& [n, v] : answer.headers) soup_message_headers_append(out, n.c_str(), v.c_str());
  // The connection stays open for the client's next request, as an HTTP/1.1 service keeps it;
  // libsoup closes it where such a service does (a request that asks to, HTTP/1.0, the client
  // gone), and stop() closes every one.
  soup_server_message_set_status(msg, static_cast<guint>(answer.status), nullptr);
  // An answer without a type goes without a body, as libsoup's own setter has it. The body is
  // handed over, not copied: a catalogue answer is hundreds of megabytes.
  if (answer.contentType.empty()) {
    soup_server_message_set_response(msg, nullptr, SOUP_MEMORY_STATIC, nullptr, 0);
  } else if (answer.body.empty()) {
    soup_server_message_set_response(msg, answer.contentType.c_str(), SOUP_MEMORY_STATIC, "", 0);
  } else {
    soup_message_headers_replace(out, "Content-Type", answer.contentType.c_str());
    // The text moves to the heap because the bytes are sent after this function has returned.
    // GBytes deletes it through the free function once its last reference is gone; the unref below
    // drops only ours.
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
    g_bytes_unref(bytes);
  }
  if (answer.hold) {
    soup_server_message_pause(msg);
    // The extra reference keeps the paused message alive until releaseHeld lets it go.
    held_.push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
  } else if (answer.delayMs > 0) {
    soup_server_message_pause(msg);
    // The wait is a timer on the main loop, so other requests are served meanwhile. The timer has
    // its own reference to the message, gives it back after unpausing and runs once.
    g_timeout_add(
        static_cast<guint>(answer.delayMs),
        [](gpointer m) -> gboolean {
          soup_server_message_unpause(static_cast<SoupServerMessage*>(m));
          g_object_unref(m);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(msg));
  }
}

// Takes the connection from libsoup so that a broken answer can be written by hand. For cutShort
// the header promises 16 bytes more than the body has and half the body follows: of 100 bytes, 116
// are announced and 50 sent. Any other fault closes the connection without a byte.
void FakeStore::spoil(SoupServerMessage* msg, ScriptedAnswer::Fault fault, const ScriptedAnswer& answer) {
  GIOStream* connection = soup_server_message_steal_connection(msg);
  // There may be no connection left to take, and then nothing remains to be spoiled.
  if (!connection) return;
  if (fault == ScriptedAnswer::Fault::cutShort) {
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) +
                       " OK\r\nContent-Type: " + answer.contentType +
                       "\r\nContent-Length: " + std::to_string(answer.body.size() + 16) + "\r\n\r\n";
    std::string bytes = head + answer.body.substr(0, answer.body.size() / 2);
    g_output_stream_write_all(g_io_stream_get_output_stream(connection), bytes.data(), bytes.size(), nullptr,
                              nullptr, nullptr);
  }
  g_io_stream_close(connection, nullptr, nullptr);
  g_object_unref(connection);
}

Json FakeStore::dispatch(const std::string& endpoint, const Json& body, const Json* account,
                         ScriptedAnswer& extra) {
  // Bundles what an endpoint may need, so that all table entries share one plain function type.
  // Lambdas without captures convert to it, and being inside a member function they may use the
  // store's private members.
  struct Call {
    FakeStore& store;
    const Json& body;
    const Json* account;  // never null for a signedIn endpoint
    ScriptedAnswer& extra;
  };
  // Any caller, or a signed-in account only (others get the expired-session envelope).
  enum class Access { anyone, signedIn };
  struct Endpoint {
    std::string_view path;
    Access access;
    Json (*answer)(Call&);
  };
  static const Endpoint endpoints[] = {
      {"login", Access::anyone, [](Call& c) -> Json { return c.store.login(c.body, c.extra); }},
      // The splash asks for the store's look before anyone signed in.
      {"get-config", Access::anyone, [](Call& c) -> Json { return c.store.config(c.account); }},
      {"logout", Access::signedIn,
       [](Call& c) -> Json {
         // Logging out removes all of the user's tokens, so their sessions on other clients end as
         // well.
         std::string user = c.account->value("username", "");
         std::erase_if(c.store.tokens_, [&](const auto& t) { return t.second == user; });
         return message(true, "Logged out successfully.");
       }},
      {"get-products-id", Access::signedIn,
       [](Call& c) -> Json {
         Json ids = Json::array();
         // The entries have the form that get-products reads from its "raw_data". The product is
         // const here, so each one in the data must have a "product_id"; there is no fallback.
         for (const auto& p : c.store.data_["products"]) ids.push_back(Json{{"product_id", p["product_id"]}});
         return ids;
       }},
      {"get-products", Access::signedIn, [](Call& c) -> Json { return c.store.products(c.body); }},
      {"get-all-categories", Access::signedIn, [](Call& c) -> Json { return c.store.data_["categories"]; }},
      {"get-orders", Access::signedIn, [](Call& c) -> Json { return c.store.orders(c.body); }},
      {"create-order", Access::signedIn,
       [](Call& c) -> Json { return c.store.createOrder(c.body, *c.account); }},
      {"get-customers", Access::signedIn, [](Call& c) -> Json { return c.store.data_["customers"]; }},
      {"delete-customer", Access::signedIn, [](Call& c) -> Json { return c.store.deleteCustomer(c.body); }},
      {"create-customer", Access::signedIn, [](Call& c) -> Json { return c.store.createCustomer(c.body); }},
      {"get-countries", Access::signedIn,
       [](Call& c) -> Json {
         return Json{{"countries", c.store.data_["countries"]}};
       }},
      {"get-states", Access::signedIn,
       [](Call& c) -> Json {
         // The states are kept by country code; an unknown or absent code gives an empty object,
         // not an error.
         std::string code = c.body.value("country_code", "");
         return Json{{"states", c.store.data_["states"].value(code, Json::object())}};
       }},
      {"sync-hold-cart", Access::signedIn,
       [](Call& c) -> Json { return c.store.holdCart(c.body, *c.account); }},
      {"custom_emails", Access::signedIn,
       [](Call& c) -> Json {
         // No mail goes out: the endpoint checks that an order object came along and reports
         // success.
         if (!c.body.contains("order") || !c.body["order"].is_object())
           throw BadRequest("\"order\" is missing.");
         return Json{{"status", "success"}, {"message", "Mail sent."}};
       }},
      {"update-order-status", Access::signedIn,
       [](Call& c) -> Json {
         auto id = asId(c.body.value("order_id", Json()));
         for (auto& o : c.store.data_["orders"]) {
           // The id must be tested first: two empty optionals compare equal, so a request without
           // an id would otherwise match an order without one.
           if (id && asId(o.value("order_id", Json())) == id) {
             o["order_status"] = c.body.value("order_status", "");
             return Json{{"success", true}, {"message", "Order status updated."}};
           }
         }
         return Json{{"success", false}, {"message", "No such order."}};
       }},
      {"check-coupon", Access::signedIn, [](Call& c) -> Json { return c.store.checkCoupon(c.body); }},
      {"create-drawer-perday", Access::signedIn, [](Call& c) -> Json { return c.store.closeDrawer(c.body); }},
  };
  for (const Endpoint& e : endpoints) {
    if (e.path != endpoint) continue;
    // The 401 stands in the JSON only and the HTTP status is left alone, so a client has to read
    // the body to notice an expired session.
    if (e.access == Access::signedIn && !account) {
      return Json{{"status", 401}, {"success", false}, {"message", "Session expired"}};
    }
    Call call{*this, body, account, extra};
    return e.answer(call);
  }
  // Reached by a name under the service prefix that the table lacks; here the HTTP status changes
  // as well.
  extra.status = 404;
  return Json{{"code", "rest_no_route"}, {"message", "No route was found matching the URL."}};
}

Json FakeStore::login(const Json& body, ScriptedAnswer& extra) {
  std::string user = body.value("username", "");
  std::string password = body.value("password", "");
  for (const auto& a : data_["accounts"]) {
    // Absent fields read as empty texts on both sides, so without the last test a request with no
    // name and password would match an account that lacks them too.
    if (a.value("username", "") == user && a.value("password", "") == password && !user.empty()) {
      std::string session = randomHex(12);
      // The cookie carries the same value as "session_id" in the answer. Later requests are
      // matched to an account by "authkey", not by this cookie.
      extra.headers.emplace_back("Set-Cookie", "pos_session=" + session + "; Path=/; HttpOnly");
      return Json{{"message", "Login successful."},
                  {"success", true},
                  {"authkey", issueToken(user)},
                  {"status", "200"},
                  {"session_id", session}};
    }
  }
  return Json{{"message", "Invalid username or password."},
              {"success", false},
              {"authkey", nullptr},
              {"status", "401"},
              {"session_id", nullptr}};
}

Json FakeStore::config(const Json* account) {
  // A copy, so that one caller's personal details do not stay in the stored configuration and
  // reach the next caller.
  Json out = data_["config"];
  out["success"] = true;
  if (out.contains("apif_script") && out["apif_script"].is_object()) {
    Json& loggedIn = out["apif_script"]["logged_in"];
    if (!account) {
      loggedIn = nullptr;  // nobody signed in: the store's look only
      return out;
    }
    const Json& user = account->at("user");
    // Assigning by key turns a null "logged_in" into an object, so the data need not prepare one;
    // other fields it already holds are kept.
    loggedIn["user_id"] = user.value("id", 0);
    loggedIn["fname"] = user.value("first_name", "");
    loggedIn["lname"] = user.value("last_name", "");
    loggedIn["email"] = user.value("email", "");
    loggedIn["profile_pic"] = account->value("profile_pic", "");
  }
  return out;
}

const Json* FakeStore::productById(long long id) {
  const Json& all = data_["products"];
  // The index holds positions and is rebuilt when the number of products differs from the last
  // time. That number is the only sign of change it looks at.
  if (indexedCount_ != all.size()) {
    productIndex_.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
      // emplace keeps the entry already there, so of two products with the same id the first is
      // found.
      if (auto pid = asId(all[i].value("product_id", Json()))) productIndex_.emplace(*pid, i);
    }
    indexedCount_ = all.size();
  }
  auto it = productIndex_.find(id);
  return it == productIndex_.end() ? nullptr : &all[it->second];
}

// Answers in the order asked for. An entry without a usable id refuses the whole request, while an
// id that no product has is skipped, so the answer can be shorter than the list sent.
Json FakeStore::products(const Json& body) {
  // raw_data is a JSON text: [{"product_id":"12"}, ...]
  if (!body.contains("raw_data") || !body["raw_data"].is_string())
    throw BadRequest("\"raw_data\" is missing.");
  Json wanted = Json::parse(body["raw_data"].get<std::string>(), nullptr, false);
  if (wanted.is_discarded() || !wanted.is_array()) throw BadRequest("\"raw_data\" is not a JSON list.");
  Json out = Json::array();
  const std::string store = storeUrl();
  for (const auto& w : wanted) {
    auto id = w.is_object() ? asId(w.value("product_id", Json())) : std::nullopt;
    if (!id) throw BadRequest("\"raw_data\" holds an entry without a product id.");
    if (const Json* p = productById(*id)) {
      // A copy, so the stored product keeps its "{store}" mark and follows the store when it
      // listens on another port.
      Json product = *p;
      // Pictures live on this store: "{store}" in an image stands for its address.
      if (product.contains("image") && product["image"].is_string()) {
        std::string image = product["image"].get<std::string>();
        for (std::size_t at = image.find("{store}"); at != std::string::npos; at = image.find("{store}"))
          image.replace(at, 7, store);
        product["image"] = image;
      }
      out.push_back(std::move(product));
    }
  }
  return out;
}

void FakeStore::servePicture(SoupServerMessage* msg, const std::string& name) {
  // A square of a colour drawn from the name, with a lighter band: enough to tell pictures apart.
  std::uint32_t h = 2166136261u;
  // The colour depends on nothing but the name, so a picture looks the same in every run.
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 96);
  if (!pixbuf) {
    soup_server_message_set_status(msg, 500, nullptr);
    return;
  }
  // Setting one bit in each channel keeps red, green and blue at 32 or more, so no picture comes
  // out black.
  const guint32 colour = (h & 0xFFFFFFu) | 0x202020u;
  gdk_pixbuf_fill(pixbuf, (colour << 8) | 0xFF);
  // The band shares its pixels with the picture instead of copying them, so filling it paints rows
  // 60 to 79 of the square.
  GdkPixbuf* band = gdk_pixbuf_new_subpixbuf(pixbuf, 0, 60, 96, 20);
  gdk_pixbuf_fill(band, 0x30303030u);
  g_object_unref(band);
  gchar* bytes = nullptr;
  gsize size = 0;
  gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    soup_server_message_set_status(msg, 500, nullptr);
    return;
  }
  soup_server_message_set_status(msg, 200, nullptr);
  // SOUP_MEMORY_TAKE hands the buffer over to libsoup, which frees it; it must not be freed here.
  soup_server_message_set_response(msg, "image/png", SOUP_MEMORY_TAKE, bytes, size);
}

// Builds products and categories from a seed, so the same count and seed give the same catalogue.
// The draws come from one sequence: adding, removing or moving a pick() changes the values drawn
// after it.
Json FakeStore::generatedCatalogue(int count, unsigned seed) {
  std::mt19937 random(seed);
  // The remainder is taken directly because the standard fixes the generator's numbers but not
  // those of its distributions, which differ between libraries.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* kinds[] = {"Coffee", "Tea",   "Shirt", "Apples", "Cheese",
                                "Bread",  "Juice", "Soap",  "Pen",    "Cup"};
  static const char* words[] = {"Fresh",   "Classic", "Organic", "Large", "Small",
                                "Premium", "Daily",   "Blue",    "Red",   "Green"};
  Json categories = Json::array();
  for (int c = 0; c < 10; ++c) {
    Json children = Json::array();
    // Child ids are worked out so that products can refer to them: "Shirt" is c = 2, has id 3 and
    // the children 120, 121 and 122.
    for (int k = 0; k < 3; ++k)
      children.push_back(Json{{"cat_id", 100 + c * 10 + k},
                              {"name", std::string(kinds[c]) + " " + words[k]},
                              {"child", Json::array()}});
    categories.push_back(Json{{"cat_id", c + 1}, {"name", kinds[c]}, {"child", children}});
  }
  Json products = Json::array();
  for (int i = 0; i < count; ++i) {
    const long long id = 10000 + i;
    const int kind = pick(10);
    const int child = pick(3);
    const std::string title = std::string(words[pick(10)]) + " " + kinds[kind] + " " + std::to_string(i + 1);
    const std::string sku = std::string(kinds[kind]).substr(0, 3) + "-" + std::to_string(id);
    // Prices are whole cents from 99 to 9998, that is 0.99 to 99.98.
    const int cents = 99 + pick(9900);
    auto money = [](int c) {
      // The added zero keeps two decimals: 1005 cents become "10.05", not "10.5".
      std::string t = std::to_string(c / 100) + "." + (c % 100 < 10 ? "0" : "") + std::to_string(c % 100);
      return t;
    };
    const int roll = pick(20);
    // Of 20 equally likely rolls, 0 to 2 make a product variable and 3 or 4 make it weighed, so no
    // product is both.
    const bool variable = roll < 3;
    const bool weighed = !variable && roll < 5;
    const bool special = pick(5) == 0;
    Json p = Json::object();
    p["success"] = true;
    p["session_id"] = nullptr;
    p["product_id"] = id;
    p["sku"] = sku;
    p["slug"] = "product-" + std::to_string(id);
    p["title"] = title;
    p["price"] = money(cents);
    p["price_html"] = "<span class=\"amount\">&#36;" + money(cents) + "</span>";
    // The special price is 80 % in whole cents, rounded down: 999 gives 799 and "7.99". An empty
    // text means there is none.
    p["special"] = special ? money(cents * 8 / 10) : "";
    const int stock = pick(12);
    // A drawn 0 becomes "outofstock"; 1 to 11 become 2 to 52 in steps of five.
    p["stock"] =
        stock == 0 ? std::string("outofstock") : std::to_string(stock * 5 - 3 < 0 ? 2 : stock * 5 - 3);
    p["weight"] = weighed ? std::string(pick(2) ? "1" : "2.5") : "";
    p["length"] = "";
    p["width"] = "";
    p["height"] = "";
    p["image"] = "<img src=\"{store}pictures/p" + std::to_string(id) + ".png\">";
    // Uses the same formulas as the category list above, and the two must change together: kind 2
    // with child 1 gives 3 and 121.
    p["categories"] = Json::array({kind + 1, 100 + kind * 10 + child});
    // One tenth of the price: 1000 cents are a price of 10.00 and a tax of 1.0.
    p["originalTax"] = cents / 1000.0;
    p["tax"] = cents / 1000.0;
    p["tax_label"] = "VAT";
    if (variable) {
      Json variations = Json::object();
      variations["pa_size"] = Json{{"key", "pa_size"},
                                   {"name", "Size"},
                                   {"visible", true},
                                   {"variation", true},
                                   {"options", Json{{"s", "S"}, {"m", "M"}, {"l", "L"}}}};
      Json list = Json::array();
      int v = 0;
      for (const char* size : {"s", "m", "l"}) {
        // The sizes get ids from the product's own: product 10003 has 100030, 100031 and 100032.
        // Each size costs 2.00 more than the one before it, and the stocks are 3, 4 and 5.
        list.push_back(Json{{"var_id", std::to_string(id * 10 + v)},
                            {"var_sku", sku + "-" + size},
                            {"var_global_unique_id", ""},
                            {"var_slug", p["slug"].get<std::string>() + "-" + size},
                            {"weight", 0.0},
                            {"length", 0.0},
                            {"width", 0.0},
                            {"height", 0.0},
                            {"var_attr", Json{{"pa_size", size}}},
                            {"var_img", ""},
                            {"var_price", money(cents + v * 200)},
                            {"var_sale", ""},
                            {"stock", std::to_string(3 + v)},
                            {"tax", cents / 1000.0},
                            {"originalTax", cents / 1000.0}});
        ++v;
      }
      variations["variation"] = std::move(list);
      p["variations"] = std::move(variations);
      p["type"] = "variable";
    } else {
      // A simple product has false where a variable one has an object, so a reader of the
      // catalogue must accept both types.
      p["variations"] = false;
      p["type"] = "simple";
    }
    p["weight_unit"] = weighed ? "kg" : "";
    p["dimension_unit"] = "cm";
    p["quantity"] = 1;
    p["options"] = false;
    products.push_back(std::move(p));
  }
  // Moved, not copied: a list initializer would copy a catalogue of a quarter million.
  Json out = Json::object();
  out["products"] = std::move(products);
  out["categories"] = std::move(categories);
  return out;
}

Json FakeStore::orders(const Json& body) {
  // Pages count from 0; an absent page or one sent as a text gives the first.
  long long page = body.contains("page") && body["page"].is_number() ? body["page"].get<long long>() : 0;
  const Json& all = data_["orders"];
  Json out = Json::array();
  // Newest first, ten to a page unless set otherwise.
  const long long perPage = ordersPerPage_;
  long long start = page * perPage;
  // New orders are appended, so the list is read from its end. With 25 orders and ten to a page,
  // page 2 covers i = 20 to 24, which are positions 4 down to 0; page 3 is an empty list.
  for (long long i = start; i < start + perPage && i < static_cast<long long>(all.size()); ++i) {
    out.push_back(all[all.size() - 1 - static_cast<std::size_t>(i)]);
  }
  return out;
}

Json FakeStore::createOrder(const Json& body, const Json& account) {
  if (!body.contains("data") || !body["data"].is_string()) throw BadRequest("\"data\" is missing.");
  Json input = Json::parse(body["data"].get<std::string>(), nullptr, false);
  if (input.is_discarded() || !input.is_object()) throw BadRequest("\"data\" is not a JSON object.");
  // The cart is JSON text inside the JSON text of "data", so it needs a parse of its own. An
  // absent cart, or one that is not a text, counts as empty; a text that does not parse is
  // refused.
  Json cart = input.contains("cart") && input["cart"].is_string()
                  ? Json::parse(input["cart"].get<std::string>(), nullptr, false)
                  : Json::array();
  if (cart.is_discarded() || !cart.is_array()) throw BadRequest("\"cart\" is not a JSON list.");

  // Taken after the checks, so a refused body uses up no id.
  long long id = ++nextId_;
  const Json currency = data_["config"].value("apif_script", Json::object());
  const PricedOrder priced = priceOrder(input, cart, data_["coupons"], currencyDecimals(currency));
  // Gives amounts in the currency's markup, while "order_total" below goes through money() and is
  // a plain figure such as "12.50".
  auto price = [&](double v) { return priceMarkup(v, currency); };
  Json lines = Json::array();
  for (std::size_t i = 0; i < cart.size(); ++i) {
    const Json& line = cart[i];
    // Relies on priceOrder returning one priced line for each cart line, in the same order.
    const PricedLine& p = priced.lines[i];
    lines.push_back(Json{{"product_id", line.value("product_id", Json())},
                         {"product_name", line.value("name", Json())},
                         {"qty", p.qty},
                         {"variable_id", nullptr},
                         {"product_unit_price", price(p.unitCharged)},
                         {"product_total_price", price(p.total)},
                         {"total_price", price(p.total)},
                         {"product_meta_data", Json::array()}});
  }
  // Null when the id is absent or unknown: the order then has no billing address and takes the
  // cashier's e-mail.
  const Json* customer = customerById(input.value("customer_id", Json()));
  GDateTime* now = g_date_time_new_now_local();
  char* date = g_date_time_format(now, "%a %b %-d, %Y");
  std::string orderDate = date;
  g_free(date);
  g_date_time_unref(now);
  const Json& user = account.at("user");
  Json order{
      {"order_id", id},
      {"id", id},
      {"currency", data_["config"].value("currency_symbol", "$")},
      {"products", lines},
      {"tax_lines",
       priced.tax > 0 ? Json::array({Json{{"title", "Tax"}, {"total", price(priced.tax)}}}) : Json::array()},
      {"billing", customer ? billingOf(*customer) : Json()},
      {"shipping", nullptr},
      {"order_notes", Json::array()},
      {"tendered", input.value("tendered", Json())},
      {"balance", price(priced.balance)},
      {"email", customer ? customer->value("email", "") : user.value("email", "")},
      {"order_date", orderDate},
      {"payment_mode", input.value("payment_mode", Json())},
      {"payment_title", input.value("payment_title", Json())},
      {"cashPay", input.value("cashPay", Json())},
      {"cardPay", input.value("cardPay", Json())},
      {"cashPay_html", price(priced.cash)},
      {"cardPay_html", price(priced.card)},
      {"order_html", price(priced.total)},
      {"cart_subtotal", price(priced.subtotal)},
      {"discount", price(priced.discount + priced.coupon)},
      {"order_type", "pos"},
      {"order_total", money(priced.total)},
      {"total_refund", 0},
      {"order_status", "completed"},
      {"order_from", "pos"},
      {"order_number", std::to_string(id)},
      {"pos_order_note", input.value("order_note", Json())},
      {"outlet_data", nullptr},
      {"order_formatted_total", price(priced.total)}};
  // The same data sent twice makes two orders with different ids; nothing here looks for an
  // earlier one. createdOrderCount makes such a repeat visible.
  data_["orders"].push_back(order);
  return order;
}

const Json* FakeStore::customerById(const Json& id) {
  auto wanted = asId(id);
  // Without an id the search must not start, since an empty optional would equal that of a
  // customer whose id cannot be read.
  if (!wanted) return nullptr;
  for (const auto& c : data_["customers"]) {
    // The pointer leads into the stored list, so it must not be used after a customer has been
    // added or removed.
    if (asId(c["id"]) == wanted) return &c;
  }
  return nullptr;
}

// Turns the stored names into those an order uses, such as "first_name" into "fname". Absent
// fields, or a billing entry that is not an object, give empty texts.
Json FakeStore::billingOf(const Json& customer) {
  const Json b = customer.value("billing", Json::object());
  auto text = [&](const char* key) { return b.is_object() ? b.value(key, "") : std::string(); };
  return Json{{"phone", text("phone")},        {"fname", text("first_name")},   {"lname", text("last_name")},
              {"address1", text("address_1")}, {"address2", text("address_2")}, {"city", text("city")},
              {"postcode", text("postcode")},  {"state", text("state")},        {"country", text("country")}};
}

Json FakeStore::createCustomer(const Json& body) {
  if (!body.contains("pos") || !body["pos"].is_array()) throw BadRequest("\"pos\" is missing.");
  std::map<std::string, std::string> f;
  for (const auto& pair : body["pos"]) {
    if (!pair.is_object() || !pair.contains("name"))
      throw BadRequest("\"pos\" holds an entry without a name.");
    // The form arrives as a list of name and value pairs. Of a repeated name the last one counts,
    // and a value that is not a text is stored as empty.
    f[pair.value("name", "")] =
        pair.contains("value") && pair["value"].is_string() ? pair["value"].get<std::string>() : "";
  }
  // Reading an absent key from the map adds an empty text, so a field that was not sent is treated
  // like one left blank here and below.
  if (f["pos_customer_email"].empty())
    return Json{{"success", 0}, {"msg", "E-mail is required."}, {"data", nullptr}, {"error", 1}};
  Json address{{"first_name", f["pos_customer_fname"]},
               {"last_name", f["pos_customer_lname"]},
               {"company", ""},
               {"address_1", f["pos_customer_address1"]},
               {"address_2", f["pos_customer_address2"]},
               {"city", f["pos_customer_city"]},
               {"state", f["pos_customer_state"]},
               {"postcode", f["pos_customer_pincode"]},
               {"country", f["pos_customer_country"]},
               {"email", f["pos_customer_bemail"]},
               {"phone", f["pos_customer_phone"]}};
  Json* existing = nullptr;
  auto id = asId(Json(f["pos_customer_id"]));
  for (auto& c : data_["customers"]) {
    if (id && asId(c["id"]) == id) existing = &c;
  }
  // An id that matches a customer makes this an update. One that matches nobody is not taken over:
  // the customer is created under a fresh id.
  long long newId = existing ? *id : ++nextId_;
  // An update replaces the whole record. Only the id and "default_customer" are carried over;
  // coupons and the avatar start empty again.
  Json customer{{"id", newId},
                {"email", f["pos_customer_email"]},
                {"first_name", f["pos_customer_fname"]},
                {"last_name", f["pos_customer_lname"]},
                {"username", f["pos_customer_name"]},
                {"avatar_url", ""},
                {"coupons", Json::array()},
                {"billing", address},
                {"shipping", address},
                {"is_true", "1"},
                {"default_customer", existing ? existing->value("default_customer", "0") : "0"}};
  if (existing) {
    *existing = customer;
  } else {
    data_["customers"].push_back(customer);
  }
  // The answer's shipping address lacks e-mail and phone, while the stored record keeps both.
  Json shipping = address;
  shipping.erase("email");
  shipping.erase("phone");
  Json created{{"id", newId},
               {"email", customer["email"]},
               {"first_name", customer["first_name"]},
               {"last_name", customer["last_name"]},
               {"username", customer["username"]},
               {"avatar_url", ""},
               {"billing", address},
               {"shipping", shipping}};
  return Json{{"success", 1},
              {"msg", existing ? "Customer updated." : "Customer created."},
              {"data", created},
              {"error", 0}};
}

Json FakeStore::deleteCustomer(const Json& body) {
  auto id = asId(body.value("customer", Json()));
  auto& all = data_["customers"];
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (id && asId((*it)["id"]) == id) {
      // Erasing invalidates the iterator, so the function has to return straight after it.
      all.erase(it);
      return message(true, "Customer deleted.");
    }
  }
  return message(false, "No such customer.");
}

Json FakeStore::holdCart(const Json& body, const Json& account) {
  std::string action = body.value("action", "");
  const Json& hold =
      body.contains("hold_cart") && body["hold_cart"].is_object() ? body["hold_cart"] : Json::object();
  // The cashier comes from the signed-in account and not from the body, so "insert" files a cart
  // under its sender.
  Json cashier = account.at("user").value("id", Json());
  auto& carts = data_["holdCarts"];
  if (action == "insert") {
    Json entry{{"id", ++nextId_},
               {"outlet_id", hold.value("outlet_id", "1")},
               {"cashier_id", cashier},
               {"cart_data", Json{{"cart_data", hold.value("cart_data", Json::array())},
                                  {"hold_data", hold.value("hold_data", Json::object())}}},
               {"created_at", "2025-12-06 10:00:00"}};
    carts.push_back(entry);
    return message(true, "Cart put on hold.");
  }
  if (action == "get") {
    Json mine = Json::array();
    for (const auto& c : carts) {
      // The ids are compared as JSON values, so the number 7 and the text "7" are different
      // cashiers.
      if (c["cashier_id"] == cashier) mine.push_back(c);
    }
    return Json{{"success", true}, {"data", mine}};
  }
  if (action == "delete") {
    auto id = asId(hold.value("database_id", Json()));
    for (auto it = carts.begin(); it != carts.end(); ++it) {
      if (id && asId((*it)["id"]) == id) {
        carts.erase(it);
        return message(true, "Held cart deleted.");
      }
    }
    return message(false, "No such held cart.");
  }
  throw BadRequest("Unknown action.");
}

// The picture custom cart lines carry in the demo (the installation's "sampleProductImage").
void FakeStore::serveSampleProduct(SoupServerMessage* msg) {
  // The picture is looked for beside the demo data, even when the store runs on other data: what
  // follows the last slash is replaced by the file name. Without a slash, npos + 1 wraps to 0 and
  // the bare file name is left.
  std::string file = demoDataPath();
  file = file.substr(0, file.find_last_of('/') + 1) + "sample-product.png";
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) {
    soup_server_message_set_status(msg, 404, nullptr);
    return;
  }
  soup_server_message_set_status(msg, 200, nullptr);
  soup_server_message_set_response(msg, "image/png", SOUP_MEMORY_TAKE, bytes, size);
}

Json FakeStore::checkCoupon(const Json& body) {
  std::string code = body.value("coupon_code", "");
  for (const auto& c : data_["coupons"]) {
    // Case does not matter: "SAVE10" finds "save10". The test for an empty code keeps a request
    // without one from matching a coupon that has none. Nothing but the code is checked here.
    if (lower(c.value("code", "")) == lower(code) && !code.empty()) {
      return Json{{"success", true}, {"coupon", c}, {"message", "Coupon applied."}};
    }
  }
  return Json{{"success", false}, {"error", "Invalid coupon code."}};
}

Json FakeStore::closeDrawer(const Json& body) {
  if (!body.contains("drawer") || !body["drawer"].is_string()) throw BadRequest("\"drawer\" is missing.");
  // The drawer text is a URL query: drawer_note=..&opening_balance=..&...
  GHashTable* form = soup_form_decode(body["drawer"].get<std::string>().c_str());
  // Copies the text out of the table, so the response stays valid after the table is released
  // below. A field that was not sent becomes null rather than an empty text.
  auto field = [&](const char* name) -> Json {
    auto* v = static_cast<const char*>(g_hash_table_lookup(form, name));
    return v ? Json(v) : Json(nullptr);
  };
  // The closing balance is taken from the form's "total_sale" field.
  Json response{{"id", std::to_string(++nextId_)},
                {"outlet_id", "1"},
                {"opening_balance", field("opening_balance")},
                {"closing_balance", field("total_sale")},
                {"card_sale", field("card_sale")},
                {"cash_sale", field("cash_sale")},
                {"drawer_note", field("drawer_note")},
                {"date", "2025-12-06"}};
  g_hash_table_unref(form);
  return Json{{"response", response}, {"session_id", randomHex(8)}};
}

// Reads the whole form first, then checks both passwords, and only after that changes the account,
// so a refusal leaves everything as it was.
Json FakeStore::updateManager(SoupServerMessage* msg, Json* account) {
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  SoupMultipart* form = soup_multipart_new_from_message(soup_server_message_get_request_headers(msg), body);
  g_bytes_unref(body);
  if (!form) throw BadRequest("The body is not a multipart form.");
  std::map<std::string, std::string> fields;
  std::string fileName, fileType, fileBytes;
  for (int i = 0; i < soup_multipart_get_length(form); ++i) {
    SoupMessageHeaders* headers = nullptr;
    GBytes* part = nullptr;
    soup_multipart_get_part(form, i, &headers, &part);
    GHashTable* params = nullptr;
    // A part that does not describe itself has no field name to file it under and is skipped.
    if (!soup_message_headers_get_content_disposition(headers, nullptr, &params)) continue;
    auto* name = static_cast<const char*>(g_hash_table_lookup(params, "name"));
    auto* file = static_cast<const char*>(g_hash_table_lookup(params, "filename"));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(part, &size));
    // Copied, because the part belongs to the form, which is freed before the values are used.
    std::string value(data ? data : "", size);
    // The picture counts as an upload only when the part has a file name; otherwise it is filed
    // like an ordinary field and no picture is stored.
    if (name && file && std::string(name) == "pos-user-profile-image") {
      fileName = file;
      const char* type = soup_message_headers_get_content_type(headers, nullptr);
      fileType = type ? type : "application/octet-stream";
      fileBytes = value;
    } else if (name) {
      fields[name] = value;
    }
    g_hash_table_destroy(params);
  }
  soup_multipart_free(form);

  Json& acc = *account;
  // A field that was not sent reads as empty, so leaving out the current password fails unless the
  // account has none.
  if (fields["pos-user-ppwd"] != acc.value("password", "")) {
    return Json{{"response", false}, {"error", "The current password is not correct."}, {"data", nullptr}};
  }
  if (fields["pos-user-npwd"] != fields["pos-user-cpwd"]) {
    return Json{{"response", false}, {"error", "The new passwords do not match."}, {"data", nullptr}};
  }
  // An empty new password means that the old one stays. The names and the e-mail below have no
  // such test: leaving one out empties it.
  if (!fields["pos-user-npwd"].empty()) acc["password"] = fields["pos-user-npwd"];
  acc["user"]["first_name"] = fields["pos-user-fname"];
  acc["user"]["last_name"] = fields["pos-user-lname"];
  acc["user"]["email"] = fields["pos-user-email"];
  if (!fileName.empty()) {
    // The random prefix keeps two uploads with the same file name apart, so the second does not
    // take the place of the first.
    std::string stored = randomHex(4) + "-" + fileName;
    uploads_[stored] = {fileType, fileBytes};
    char* escaped = g_uri_escape_string(stored.c_str(), nullptr, FALSE);
    // The address holds the escaped name and the port of this run, while uploads_ keeps the plain
    // name that handle looks up.
    acc["profile_pic"] = storeUrl() + "uploads/" + escaped;
    g_free(escaped);
  }
  // Without an upload this returns the address the account already had, or an empty text.
  return Json{{"response", true}, {"error", nullptr}, {"data", Json{{"url", acc.value("profile_pic", "")}}}};
}

}  // namespace fake_store
