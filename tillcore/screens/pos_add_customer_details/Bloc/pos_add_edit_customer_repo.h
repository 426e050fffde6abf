#pragma once
// The customer form's repository: "create-customer", "get-countries" (the map is also kept
// under "/get_country_list") and "get-states". The maps keep the server's order.

#include <string>

#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"
#include "platform/async/task.h"

namespace till {

class PosAddEditCustomerRepo {
 public:
  virtual ~PosAddEditCustomerRepo() = default;
  // The answer; an empty or unreadable one fails.
  virtual Task<CreateCustomerData> createCustomer(CreateCustomerModel model) = 0;
  // The cached country map (code to name); empty when none is stored or it cannot be read.
  virtual Task<JsonValue> cachedCountryList() = 0;
  // The answer's "countries" object, stored before it is returned; anything else fails.
  virtual Task<JsonValue> fetchCountryList() = 0;
  // The answer's "states" object; anything else fails.
  virtual Task<JsonValue> fetchStateList(std::string countryCode) = 0;
};

class PosAddEditCustomerRepoMain : public PosAddEditCustomerRepo {
 public:
  Task<CreateCustomerData> createCustomer(CreateCustomerModel model) override;
  Task<JsonValue> cachedCountryList() override;
  Task<JsonValue> fetchCountryList() override;
  Task<JsonValue> fetchStateList(std::string countryCode) override;
};

}  // namespace till
