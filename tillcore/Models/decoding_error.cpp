/*
 * Composes an error's message once, at construction; adding an outer path therefore makes a new
 * error instead of changing the old one.
 */
#include "Models/decoding_error.h"

namespace till {
namespace {

std::string message(const std::string& record, const std::string& path, const std::string& detail) {
  std::string where = record + path;
  // "OrdersData" and ".id" join without a separator as "OrdersData.id", since the path brings its
  // own dot or bracket.
  return "Type error reading " + (where.empty() ? std::string("a record") : where) + ": " + detail;
}

}  // namespace

// The base class is initialised before the members, so message() still sees the three strings
// before they are moved away.
DecodingError::DecodingError(std::string record, std::string path, std::string detail)
    : std::runtime_error(message(record, path, detail)),
      record_(std::move(record)),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

// The inner record's name is dropped: path ".city" with prefix ".billing" becomes ".billing.city"
// under outerRecord.
DecodingError DecodingError::within(const std::string& outerRecord, const std::string& prefix) const {
  return DecodingError(outerRecord, prefix + path_, detail_);
}

}  // namespace till
