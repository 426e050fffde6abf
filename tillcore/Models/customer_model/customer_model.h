#pragma once
// The store's customers: `CustomersData` with its `AddressModel`s (the "get-customers"
// elements, kept in the record store), `CreateCustomerModel` (the customer form as sent in
// "create-customer", written only) and `CreateCustomerData` (that request's answer). The
// answer's `Billing` and `Shipping` belong to it, apart from the order's records of the same
// names.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/json_value.h"

namespace till {

struct AddressModel {
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> company;
  std::optional<std::string> address1;
  std::optional<std::string> address2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postcode;
  std::optional<std::string> country;
  std::optional<std::string> email;
  std::optional<std::string> phone;

  static AddressModel fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const AddressModel&) const = default;
};

struct CustomersData {
  std::optional<std::int64_t> id;
  std::optional<std::string> email;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> username;
  std::optional<std::string> avatarUrl;
  std::optional<std::vector<JsonValue>> coupons;  // elements unchanged, not interpreted
  std::optional<AddressModel> billing;
  std::optional<AddressModel> shipping;
  std::optional<std::string> isTrue;           // not interpreted
  std::optional<std::string> defaultCustomer;  // text only; "1" marks it

  static CustomersData fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // 11 keys
  bool operator==(const CustomersData&) const = default;

  // The store's default customer: "default_customer" is the text "1".
  bool isDefaultCustomer() const { return defaultCustomer == "1"; }
};

// The customer form, in the order of the "pos" list of "create-customer". The texts are the
// form's fields as typed, empty ones included.
struct CreateCustomerModel {
  std::optional<std::string> posCustomerId;  // see posCustomerIdFor
  std::optional<std::string> posCustomerName;
  std::optional<std::string> posCustomerPhone;
  std::optional<std::string> posCustomerEmail;
  std::optional<std::string> posCustomerFname;
  std::optional<std::string> posCustomerLname;
  std::optional<std::string> posCustomerBemail;
  std::optional<std::string> posCustomerAddress1;
  std::optional<std::string> posCustomerAddress2;
  std::optional<std::string> posCustomerCity;
  std::optional<std::string> posCustomerState;
  std::optional<std::string> posCustomerPincode;
  std::optional<std::string> posCustomerCountry;

  nlohmann::ordered_json toJson() const;  // 13 keys; there is no reader
  bool operator==(const CreateCustomerModel&) const = default;

  // "customer_id" for a new customer (editing is null); the edited customer's id in decimal,
  // "0" when it has none.
  static std::string posCustomerIdFor(const CustomersData* editing);
};

// The answer of "create-customer": `error` 1 is a refusal with `msg` as the reason.
struct CreateCustomerData {
  struct Billing {
    std::optional<std::string> firstName, lastName, company, address1, address2, city, state, postcode,
        country, email, phone;
    static Billing fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Billing&) const = default;
  };
  // The first nine address fields, without e-mail and phone.
  struct Shipping {
    std::optional<std::string> firstName, lastName, company, address1, address2, city, state, postcode,
        country;
    static Shipping fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Shipping&) const = default;
  };
  // The created customer.
  struct Data {
    std::optional<std::int64_t> id;
    std::optional<std::string> email, firstName, lastName, username, avatarUrl;
    std::optional<Billing> billing;
    std::optional<Shipping> shipping;
    static Data fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const Data&) const = default;
  };

  std::optional<std::int64_t> success;  // not read by the system
  std::optional<std::string> msg;
  std::optional<Data> data;
  std::optional<std::int64_t> error;

  static CreateCustomerData fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const CreateCustomerData&) const = default;

  bool isRefused() const { return error == 1; }
};

}  // namespace till
