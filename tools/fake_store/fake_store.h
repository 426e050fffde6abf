#pragma once
// A loopback stand-in for the store's point-of-sale service, for tests and the demo.
//
// It speaks the service's endpoints (POST <base>/wp-json/pos/v1/<path>) over an in-memory
// store loaded from a JSON data file (accounts, configuration, products, categories,
// customers, orders, countries, states, coupons). What it checks, and nothing more:
//   - "login" compares user name and password with the accounts and hands out a token
//     (a JSON Web Token whose claims are the account; its signature is not meaningful);
//   - every other endpoint wants a live token in "authkey": an unknown or logged-out token
//     gets the answer {"status": 401, ...} with HTTP status 200, as the real service does;
//   - bodies must be JSON objects (update-manager: a multipart form).
// Tests can read every received request and script the next answer of a path.
// Runs on the GLib main loop of the thread that created it.

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace fake_store {

using Json = nlohmann::ordered_json;

struct ReceivedRequest {
  std::string method;
  std::string path;                                          // the endpoint path after "wp-json/pos/v1/"
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::string contentType;
  std::string body;

  // The value of the first header of that (lower-case) name; nullptr when absent.
  const std::string* header(const std::string& name) const;
};

struct ScriptedAnswer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delayMs = 0;    // the answer leaves this long after the request arrived
  bool hold = false;  // the answer waits until the test calls releaseHeld()
  // The store carries the request out as it would (an order is created), and then the
  // answer is this one's status and body, or the store's own when the body is empty and the
  // status 200; `fault` spoils it on the way.
  bool accept = false;
  enum class Fault { none, dropConnection, cutShort };
  Fault fault = Fault::none;
};

class FakeStore {
 public:
  explicit FakeStore(Json data);
  ~FakeStore();
  FakeStore(const FakeStore&) = delete;
  FakeStore& operator=(const FakeStore&) = delete;

  // Reads a data file; fails with std::runtime_error when it is not a JSON object.
  static Json loadData(const std::string& path);
  // The demo data that ships beside the program.
  static std::string demoDataPath();
  // A seeded catalogue of count products ("products") and its category tree ("categories"):
  // simple, variable (with variations) and weighed products, specials, stock levels, and
  // pictures served by the store ("{store}pictures/<name>.png" in "image"). The same seed
  // gives the same catalogue.
  static Json generatedCatalogue(int count, unsigned seed = 1);

  // Listens on 127.0.0.1. Port 0 picks a free one. With a certificate and key (PEM files)
  // it speaks HTTPS.
  void listen(int port = 0, const std::string& certFile = "", const std::string& keyFile = "");
  // The service goes down: nothing listens on the port until listen(port()) again; the data
  // stays.
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/" (https when listening with a certificate): the store address.
  std::string storeUrl() const;

  const std::vector<ReceivedRequest>& received() const { return received_; }
  void clearReceived() { received_.clear(); }
  // The next request to `path` gets this answer instead of the store's.
  void scriptNext(const std::string& path, ScriptedAnswer answer);
  // Drops the scripted answers not used yet.
  void clearScripted() { scripted_.clear(); }
  // Held answers that wait for releaseHeld(); releaseHeld() sends them all.
  std::size_t heldCount() const { return held_.size(); }
  void releaseHeld();
  // The create-order requests received whose "data" text is exactly this one.
  int createOrderCount(const std::string& dataText) const;
  // The orders the store holds that were created from exactly this "data" text.
  int createdOrderCount(const std::string& dataText) const;
  // A token that is valid for the account (tests that skip the sign-in).
  std::string issueToken(const std::string& userName);
  // Ends every token (the service restarted): later requests get the 401 answer.
  void revokeAllTokens() { tokens_.clear(); }

  // How many orders a "get-orders" page lists (ten unless set: the page size is the store's).
  void setOrdersPerPage(int count) { ordersPerPage_ = count; }

  const Json& data() const { return data_; }
  // The store's data to change in place (tests: another catalogue).
  Json& data() { return data_; }

 private:
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, void* self);
  void handle(SoupServerMessage* msg, const std::string& path);
  Json dispatch(const std::string& endpoint, const Json& body, const Json* account, ScriptedAnswer& extra);
  Json updateManager(SoupServerMessage* msg, Json* account);

  Json login(const Json& body, ScriptedAnswer& extra);
  Json products(const Json& body);
  Json orders(const Json& body);
  Json createOrder(const Json& body, const Json& account);
  // Answers the message's request with a spoiled answer (the connection closed at once, or
  // the answer cut short and the connection closed).
  static void spoil(SoupServerMessage* msg, ScriptedAnswer::Fault fault, const ScriptedAnswer& answer);
  Json createCustomer(const Json& body);
  Json deleteCustomer(const Json& body);
  Json holdCart(const Json& body, const Json& account);
  Json checkCoupon(const Json& body);
  // A stored customer by id (a number or a decimal text); nullptr when none has it.
  const Json* customerById(const Json& id);
  // A customer's billing address in the order's shape.
  static Json billingOf(const Json& customer);
  static void serveSampleProduct(SoupServerMessage* msg);
  // GET pictures/<name>.png: a small picture drawn for the name.
  static void servePicture(SoupServerMessage* msg, const std::string& name);
  // The product's place in data_["products"] by id (rebuilt when the list changed).
  const Json* productById(long long id);
  std::map<long long, std::size_t> productIndex_;
  std::size_t indexedCount_ = static_cast<std::size_t>(-1);
  Json closeDrawer(const Json& body);
  Json config(const Json* account);

  Json data_;
  int ordersPerPage_ = 10;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  bool tls_ = false;
  std::vector<ReceivedRequest> received_;
  std::map<std::string, std::deque<ScriptedAnswer>> scripted_;
  std::map<std::string, std::string> tokens_;                           // token -> user name
  std::map<std::string, std::pair<std::string, std::string>> uploads_;  // file -> (type, bytes)
  std::vector<SoupServerMessage*> held_;                                // paused, one reference each
  long long nextId_ = 1000;
  std::map<std::string, int> createdByData_;  // "data" text -> orders created from it
};

}  // namespace fake_store
