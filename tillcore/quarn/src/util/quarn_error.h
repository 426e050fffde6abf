#pragma once
// The record store's errors. QuarnError carries one message; its text form (what()) is
// "QuarnError: " followed by the message. Decoding failures of the byte format use the
// standard kinds: std::out_of_range for data that ends too early or a value out of range,
// std::invalid_argument for malformed text, std::domain_error for a non-finite integer.

#include <stdexcept>
#include <string>

namespace till {

class QuarnError : public std::runtime_error {
 public:
  explicit QuarnError(const std::string& message)
      : std::runtime_error("QuarnError: " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// "Not enough bytes available.": a read ran past the end of its frame or image.
[[noreturn]] void throwNotEnoughBytes();

}  // namespace till
