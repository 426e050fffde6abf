#pragma once
// The customers' repository: the store's "get-customers" and "delete-customer", the cached
// customer list ("/get_customer_box_name") and the till's default customer
// ("default_customer_box", and "/chosen_default_customer" while it is the cashier's choice).
// The reads never fail: a failure is a console line and an empty
// result.

#include <cstdint>
#include <string>
#include <vector>

#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"
#include "platform/async/task.h"

namespace till {

class PosCustomerRepo {
 public:
  virtual ~PosCustomerRepo() = default;
  // The server's list; empty on any failure, also for an answer that is not a list of
  // readable customers (the cache then stays as it was).
  virtual Task<std::vector<CustomersData>> getLiveCustomerData() = 0;
  // The cached list; empty on any failure.
  virtual Task<std::vector<CustomersData>> fetchCacheData() = 0;
  // The cached customers whose username, e-mail, first or last name holds the query
  // (already lower-cased), in cached order; letter case does not count.
  virtual Task<std::vector<CustomersData>> getFilteredCustomer(std::string query) = 0;
  // The default customer after a list read from the store: the customer the cashier chose
  // stays (with the list's record of it) while the list holds it; otherwise the first customer
  // the server marks as its default is stored, and the choice ends. None marked keeps the
  // stored one.
  virtual Task<void> saveDefaultCustomer(std::vector<CustomersData> customers) = 0;
  // Stores the customer as the default customer, chosen by the cashier
  // ("/chosen_default_customer" holds its id); a failed write fails.
  virtual Task<void> updateDefaultCustomer(CustomersData customer) = 0;
  // The server's answer unchanged (null for an empty one).
  virtual Task<JsonValue> deletePosCustomer(std::int64_t id) = 0;
};

class PosCustomerRepoMain : public PosCustomerRepo {
 public:
  Task<std::vector<CustomersData>> getLiveCustomerData() override;
  Task<std::vector<CustomersData>> fetchCacheData() override;
  Task<std::vector<CustomersData>> getFilteredCustomer(std::string query) override;
  Task<void> saveDefaultCustomer(std::vector<CustomersData> customers) override;
  Task<void> updateDefaultCustomer(CustomersData customer) override;
  Task<JsonValue> deletePosCustomer(std::int64_t id) override;
};

// The records of a decoded customer list; fails with the reader's error when the value is
// not a list or an element is not a readable customer.
std::vector<CustomersData> convertToModel(const JsonValue& list);

// The text in lower case for the search (Unicode letters too, whatever the process locale).
std::string searchLower(const std::string& text);

}  // namespace till
