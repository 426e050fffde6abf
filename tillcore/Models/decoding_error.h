#pragma once
// The error of every record reader: a value of a kind that its field does not accept, a
// required value that is missing, or a record nested too deeply. The whole read fails; no
// partial record is made. The REST client hands it on to the caller of an endpoint as its
// decoding error, and the record-store readers pass it on after their console line.

#include <stdexcept>
#include <string>

namespace till {

class DecodingError : public std::runtime_error {
 public:
  // record: the outermost record read ("OrdersData"); path: where inside it, in the form
  // ".products[0].product_name" (empty for the record itself); detail: what was wrong, e.g.
  // "expected text or null, got number". The message never holds the value itself.
  DecodingError(std::string record, std::string path, std::string detail);

  const std::string& record() const { return record_; }
  const std::string& path() const { return path_; }
  const std::string& detail() const { return detail_; }

  // The same error seen from an enclosing record or list: prefix is put before the path.
  DecodingError within(const std::string& outerRecord, const std::string& prefix) const;

 private:
  std::string record_, path_, detail_;
};

}  // namespace till
