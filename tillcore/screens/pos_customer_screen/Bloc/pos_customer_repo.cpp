#include "screens/pos_customer_screen/Bloc/pos_customer_repo.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Models/decoding_error.h"
#include "NetworkManger/api_client.h"
#include "platform/ascii_text.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"

namespace till {
namespace {

std::string failureText(const std::exception_ptr& error) { return exceptionMessage(error, "unknown error"); }

bool matches(const CustomersData& c, const std::string& query) {
  for (const auto* field : {&c.username, &c.email, &c.firstName, &c.lastName}) {
    if (searchLower(field->value_or("")).find(query) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string searchLower(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return asciiLower(text);
  gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out = lower;
  g_free(lower);
  return out;
}

std::vector<CustomersData> convertToModel(const JsonValue& list) {
  if (!list.isArray()) throw DecodingError("CustomersData", "", "expected a list of customers");
  std::vector<CustomersData> out;
  for (const auto& element : list.json()) out.push_back(CustomersData::fromJson(element));
  return out;
}

namespace {

// The live list, kept for offline use; an answer that is no list of customers throws.
Task<std::vector<CustomersData>> fetchAndKeepLiveCustomers() {
  std::int64_t userId = strictUserId(appStoragePref().getUserId());
  JsonValue answer;
  {
    ApiClient client;
    answer = co_await client.getCustomersData(userId, 0);
  }
  // An answer that is not a list of customers (an error envelope, a proxy's page) must
  // not replace the customers this till can still work with offline.
  std::vector<CustomersData> customers = convertToModel(answer);
  co_await QuarnManager::db().addBox(QuarnValue(toJsonText(answer.json())),
                                     std::string(QuarnConstants::customerListKey));
  co_return customers;
}

}  // namespace

Task<std::vector<CustomersData>> PosCustomerRepoMain::getLiveCustomerData() {
  auto [customers, failure] = co_await settle(fetchAndKeepLiveCustomers());
  if (!failure) co_return std::move(*customers);
  consoleLine("Error in getLiveCustomerData: " + failureText(failure));
  co_return std::vector<CustomersData>{};
}

Task<std::vector<CustomersData>> PosCustomerRepoMain::fetchCacheData() {
  auto [cached, failure] = co_await settle(QuarnManager::db().getCustomerList());
  if (!failure) co_return std::move(*cached);
  consoleLine("Error in fetchCacheData => " + failureText(failure));
  co_return std::vector<CustomersData>{};
}

Task<std::vector<CustomersData>> PosCustomerRepoMain::getFilteredCustomer(std::string query) {
  // The cached list, with fetchCacheData's failure line and empty answer.
  std::vector<CustomersData> cached = co_await fetchCacheData();
  std::vector<CustomersData> out;
  for (auto& c : cached) {
    if (matches(c, query)) out.push_back(std::move(c));
  }
  co_return out;
}

Task<void> PosCustomerRepoMain::saveDefaultCustomer(std::vector<CustomersData> customers) {
  // Nothing waits between this read and the write below: a choice stored meanwhile is seen
  // here, and one stored after it is written after this write.
  std::optional<std::int64_t> chosen;
  try {
    chosen = co_await QuarnManager::db().getChosenCustomerId();
  } catch (const std::exception&) {
    // The reader has printed why; the stored default stays as it is.
    co_return;
  }
  const std::string defaultKey(QuarnConstants::defaultCustomerKey);
  if (chosen) {
    // The cashier's choice holds while the store lists that customer; its record is the
    // store's latest.
    for (const auto& c : customers) {
      if (c.id != chosen) continue;
      try {
        co_await QuarnManager::db().addBox(QuarnValue(toJsonText(c.toJson())), defaultKey);
      } catch (const std::exception&) {
        // addBox has printed why.
      }
      co_return;
    }
  }
  for (const auto& c : customers) {
    if (!c.isDefaultCustomer()) continue;
    // A chosen customer the store no longer lists gives way to the store's default.
    std::vector<std::string> removed;
    if (chosen) removed.emplace_back(QuarnConstants::chosenCustomerKey);
    std::vector<std::pair<std::string, QuarnValue>> entries;
    entries.emplace_back(defaultKey, QuarnValue(toJsonText(c.toJson())));
    bool written = false;
    try {
      co_await QuarnManager::db().addAll(std::move(entries), false, std::move(removed));
      written = true;
    } catch (const std::exception&) {
      // addAll has printed why.
    }
    if (written) co_return;
    break;
  }
  consoleLine("No default customer found in list returned from server.");
}

Task<void> PosCustomerRepoMain::updateDefaultCustomer(CustomersData customer) {
  // The customer and the fact that the cashier chose it, in one write.
  std::vector<std::pair<std::string, QuarnValue>> entries;
  entries.emplace_back(QuarnConstants::defaultCustomerKey, QuarnValue(toJsonText(customer.toJson())));
  entries.emplace_back(QuarnConstants::chosenCustomerKey,
                       QuarnValue(toJsonText(nlohmann::ordered_json(customer.id.value_or(0)))));
  co_await QuarnManager::db().addAll(std::move(entries));
}

Task<JsonValue> PosCustomerRepoMain::deletePosCustomer(std::int64_t id) {
  ApiClient client;
  co_return co_await client.deletePosCustomer(lenientUserId(appStoragePref().getUserId()), id);
}

}  // namespace till
