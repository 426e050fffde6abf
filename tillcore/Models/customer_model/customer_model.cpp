/*
 * Turns customer records into JSON and back by means of field tables. Each record has one table
 * pairing a JSON key with a member, and the record's toJson and its fromJson, where it has one,
 * use that same table, so a key cannot be spelled differently in the two directions. The tables
 * sit in function-local statics, built on first use and only read afterwards. The address tables
 * are put together from shared templates. The one value worked out here by hand is the id text
 * that tells a new customer from an edited one.
 */
#include "Models/customer_model/customer_model.h"

#include <charconv>

#include "Models/json_record.h"

namespace till {
namespace {

using namespace record;

// The nine address keys that both address records of this family start with.
template <class A>
auto addressFields() {
  // The member pointers are taken from A itself, so any struct with these nine member names can
  // use the list. Renaming one of them in a single address struct stops the build here.
  return std::tuple{
      field("first_name", &A::firstName), field("last_name", &A::lastName), field("company", &A::company),
      field("address_1", &A::address1),   field("address_2", &A::address2), field("city", &A::city),
      field("state", &A::state),          field("postcode", &A::postcode),  field("country", &A::country),
  };
}

// A template apart from the nine-key one because Shipping has no email or phone member and would
// not compile with it. tuple_cat puts the two contact keys after the nine.
template <class A>
auto addressFieldsWithContact() {
  return std::tuple_cat(addressFields<A>(), std::tuple{field("email", &A::email), field("phone", &A::phone)});
}

const auto& addressModelFields() {
  static const auto fields = addressFieldsWithContact<AddressModel>();
  return fields;
}

const auto& customerFields() {
  // Coupons are the one field with an explicit element reader: a list whose elements may be of any
  // kind, matching the vector of JsonValue that holds them.
  static const auto fields = std::tuple{
      field("id", &CustomersData::id),
      field("email", &CustomersData::email),
      field("first_name", &CustomersData::firstName),
      field("last_name", &CustomersData::lastName),
      field("username", &CustomersData::username),
      field("avatar_url", &CustomersData::avatarUrl),
      field("coupons", &CustomersData::coupons, ListOf<Any>{}),
      field("billing", &CustomersData::billing),
      field("shipping", &CustomersData::shipping),
      field("is_true", &CustomersData::isTrue),
      field("default_customer", &CustomersData::defaultCustomer),
  };
  return fields;
}

// For writing only, so a misspelled key here would not show up in any read. Keep the rows in the
// order of the request's "pos" list.
const auto& createCustomerFields() {
  using M = CreateCustomerModel;
  static const auto fields = std::tuple{
      field("pos_customer_id", &M::posCustomerId),
      field("pos_customer_name", &M::posCustomerName),
      field("pos_customer_phone", &M::posCustomerPhone),
      field("pos_customer_email", &M::posCustomerEmail),
      field("pos_customer_fname", &M::posCustomerFname),
      field("pos_customer_lname", &M::posCustomerLname),
      field("pos_customer_bemail", &M::posCustomerBemail),
      field("pos_customer_address1", &M::posCustomerAddress1),
      field("pos_customer_address2", &M::posCustomerAddress2),
      field("pos_customer_city", &M::posCustomerCity),
      field("pos_customer_state", &M::posCustomerState),
      field("pos_customer_pincode", &M::posCustomerPincode),
      field("pos_customer_country", &M::posCustomerCountry),
  };
  return fields;
}

const auto& answerBillingFields() {
  static const auto fields = addressFieldsWithContact<CreateCustomerData::Billing>();
  return fields;
}

const auto& answerShippingFields() {
  // Built from the nine keys alone, which is the whole difference from the billing table.
  static const auto fields = addressFields<CreateCustomerData::Shipping>();
  return fields;
}

const auto& answerDataFields() {
  using D = CreateCustomerData::Data;
  static const auto fields = std::tuple{
      field("id", &D::id),
      field("email", &D::email),
      field("first_name", &D::firstName),
      field("last_name", &D::lastName),
      field("username", &D::username),
      field("avatar_url", &D::avatarUrl),
      field("billing", &D::billing),
      field("shipping", &D::shipping),
  };
  return fields;
}

const auto& answerFields() {
  static const auto fields = std::tuple{
      field("success", &CreateCustomerData::success),
      field("msg", &CreateCustomerData::msg),
      field("data", &CreateCustomerData::data),
      field("error", &CreateCustomerData::error),
  };
  return fields;
}

}  // namespace

AddressModel AddressModel::fromJson(const Json& json) {
  return readRecord<AddressModel>("AddressModel", json, addressModelFields());
}
Json AddressModel::toJson() const { return writeRecord(*this, addressModelFields()); }

CustomersData CustomersData::fromJson(const Json& json) {
  return readRecord<CustomersData>("CustomersData", json, customerFields());
}
Json CustomersData::toJson() const { return writeRecord(*this, customerFields()); }

Json CreateCustomerModel::toJson() const { return writeRecord(*this, createCustomerFields()); }

// A customer being edited who has no id gives "0", not "customer_id", so the placeholder for a new
// customer stands only for a null pointer.
std::string CreateCustomerModel::posCustomerIdFor(const CustomersData* editing) {
  if (!editing) return "customer_id";
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars always has
  // room and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, editing->id.value_or(0));
  // to_chars writes no terminating zero, so the end comes from r.ptr: id 507 leaves it three past
  // buf and gives "507".
  return std::string(buf, r.ptr);
}

CreateCustomerData::Billing CreateCustomerData::Billing::fromJson(const Json& json) {
  return readRecord<Billing>("CreateCustomerData.Billing", json, answerBillingFields());
}
Json CreateCustomerData::Billing::toJson() const { return writeRecord(*this, answerBillingFields()); }

CreateCustomerData::Shipping CreateCustomerData::Shipping::fromJson(const Json& json) {
  return readRecord<Shipping>("CreateCustomerData.Shipping", json, answerShippingFields());
}
Json CreateCustomerData::Shipping::toJson() const { return writeRecord(*this, answerShippingFields()); }

CreateCustomerData::Data CreateCustomerData::Data::fromJson(const Json& json) {
  return readRecord<Data>("CreateCustomerData.Data", json, answerDataFields());
}
Json CreateCustomerData::Data::toJson() const { return writeRecord(*this, answerDataFields()); }

CreateCustomerData CreateCustomerData::fromJson(const Json& json) {
  return readRecord<CreateCustomerData>("CreateCustomerData", json, answerFields());
}
Json CreateCustomerData::toJson() const { return writeRecord(*this, answerFields()); }

}  // namespace till
