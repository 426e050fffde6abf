/*
 * Turns payment methods into JSON and back through one table of key and member pairs, so that
 * reading and writing use the same keys, and supplies the two built-in methods.
 */
#include "Models/payment_model/payment_model.h"

#include "Models/json_record.h"

namespace till {
namespace {

using namespace record;

const auto& paymentFields() {
  // Built at the first call and shared afterwards.
  static const auto fields = std::tuple{
      field("id", &PaymentData::id),
      field("payment_slug", &PaymentData::paymentSlug),
      field("payment_name", &PaymentData::paymentName),
  };
  return fields;
}

}  // namespace

PaymentData PaymentData::fromJson(const Json& json) {
  return readRecord<PaymentData>("PaymentData", json, paymentFields());
}
Json PaymentData::toJson() const { return writeRecord(*this, paymentFields()); }

std::vector<PaymentData> PaymentData::fixedMethods() {
  return {{"0", "cash", "Cash Payment"}, {"-1", "card", "Card Payment"}};
}

}  // namespace till
