/*
 * Fetches the form's data from the server and keeps the country map in the local database for the
 * next opening. Server answers are checked for their inner object and throw when it is missing,
 * whereas an unreadable cache only yields an empty map.
 */
#include "screens/pos_add_customer_details/Bloc/pos_add_edit_customer_repo.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Models/decoding_error.h"
#include "NetworkManger/api_client.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"

namespace till {
namespace {

// Read from the settings for each request, so a changed user is picked up.
UserId userId() { return lenientUserId(appStoragePref().getUserId()); }

// The object under the key of an answer object.
JsonValue objectUnder(const JsonValue& answer, const char* key) {
  // The error's second argument is empty for the answer itself and, for example, ".states" for the
  // entry under the key.
  if (!answer.isObject()) throw DecodingError(key, "", "expected an object");
  const auto& json = answer.json();
  if (!json.contains(key) || !json[key].is_object())
    throw DecodingError(key, std::string(".") + key, "expected an object");
  return JsonValue(json[key]);
}

}  // namespace

Task<CreateCustomerData> PosAddEditCustomerRepoMain::createCustomer(CreateCustomerModel model) {
  ApiClient client;
  co_return co_await client.getCreateCustomer(userId(), createCustomerFieldList(model));
}

Task<JsonValue> PosAddEditCustomerRepoMain::cachedCountryList() {
  // The controller awaits this without settling it, so a failure thrown here would stop it before
  // the server is asked.
  auto [cached, failure] = co_await settle(QuarnManager::db().getCountryList());
  if (!failure) co_return cached->isObject() ? *cached : JsonValue(nlohmann::ordered_json::object());
  consoleLine("The stored countries cannot be read: " + exceptionMessage(failure, "unknown error"));
  co_return JsonValue(nlohmann::ordered_json::object());
}

Task<JsonValue> PosAddEditCustomerRepoMain::fetchCountryList() {
  JsonValue answer;
  {
    ApiClient client;
    answer = co_await client.getCountriesData(userId());
  }
  // Checked before the write, so a malformed answer leaves the cached map untouched.
  JsonValue countries = objectUnder(answer, "countries");
  co_await QuarnManager::db().addBox(QuarnValue(toJsonText(countries.json())),
                                     std::string(QuarnConstants::countryListKey));
  co_return countries;
}

Task<JsonValue> PosAddEditCustomerRepoMain::fetchStateList(std::string countryCode) {
  ApiClient client;
  JsonValue answer = co_await client.getStateData(userId(), std::move(countryCode));
  co_return objectUnder(answer, "states");
}

}  // namespace till
