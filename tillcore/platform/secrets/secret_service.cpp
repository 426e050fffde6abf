/*
 * Turns libsecret's callback-style password calls into awaitable tasks. Each function makes a
 * completer, passes a heap copy of it to the call as user data and returns the task without
 * waiting; the callback takes the copy back, finishes the call and then completes or fails the
 * task. The three calls share one schema and one attribute pair, which is how a lookup or a clear
 * finds what a store saved.
 */
#include "platform/secrets/secret_service.h"

#include <libsecret/secret.h>

#include <memory>

namespace till::secrets {
namespace {

const SecretSchema* tokenSchema() {
  // The null name ends the attribute list. With SECRET_SCHEMA_NONE the schema name takes part in
  // matching too, so renaming it would leave an already stored token unfindable.
  static const SecretSchema schema = {
      "com.zqpos.linux.tillfront.Session",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kAttribute = "name";
constexpr const char* kTokenName = "jWTToken";
constexpr const char* kLabel = "Corvane POS session token";

// Takes ownership of the error, so its text is copied out before it is freed. A null error gives,
// for example, "Cannot store the session token: unknown error".
SecretServiceError takeError(GError* error, const char* what) {
  std::string message =
      std::string(what) + ": " + (error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  return SecretServiceError(message);
}

// The GLib callback owns one heap copy of the completer (copies share one completion); the
// awaiter resumes inside the callback.
template <class T>
Completer<T>* heapCopy(const Completer<T>& c) {
  return new Completer<T>(c);
}

}  // namespace

Task<std::optional<std::string>> lookupToken() {
  Completer<std::optional<std::string>> done;
  auto* data = heapCopy(done);
  secret_password_lookup(
      tokenSchema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer raw) {
        std::unique_ptr<Completer<std::optional<std::string>>> c(
            static_cast<Completer<std::optional<std::string>>*>(raw));
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_finish(result, &error);
        if (error) {
          c->failWith(takeError(error, "Cannot read the session token"));
          return;
        }
        // A null secret without an error means no item matched: the task then completes with an
        // empty optional.
        std::optional<std::string> token;
        if (secret) {
          token.emplace(secret);
          // The optional holds its own copy by now; secret_password_free also wipes libsecret's
          // buffer, which g_free would not.
          secret_password_free(secret);
        }
        c->complete(std::move(token));
      },
      data, kAttribute, kTokenName, nullptr);
  return done.task();
}

Task<void> storeToken(std::string token) {
  Completer<void> done;
  auto* data = heapCopy(done);
  secret_password_store(
      tokenSchema(), SECRET_COLLECTION_DEFAULT, kLabel, token.c_str(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer raw) {
        std::unique_ptr<Completer<void>> c(static_cast<Completer<void>*>(raw));
        GError* error = nullptr;
        // A false result without an error still fails the task, through takeError's null branch.
        if (!secret_password_store_finish(result, &error) || error) {
          c->failWith(takeError(error, "Cannot store the session token"));
          return;
        }
        c->complete();
      },
      data, kAttribute, kTokenName, nullptr);
  return done.task();
}

Task<void> clearToken() {
  Completer<void> done;
  auto* data = heapCopy(done);
  secret_password_clear(
      tokenSchema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer raw) {
        std::unique_ptr<Completer<void>> c(static_cast<Completer<void>*>(raw));
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);  // false without an error: nothing stored
        if (error) {
          c->failWith(takeError(error, "Cannot delete the session token"));
          return;
        }
        c->complete();
      },
      data, kAttribute, kTokenName, nullptr);
  return done.task();
}

}  // namespace till::secrets
