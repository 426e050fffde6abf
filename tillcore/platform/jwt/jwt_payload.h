#pragma once
// The claims of a JSON Web Token (RFC 7519) read without checking its signature: the token
// is three dot-separated segments, the middle one base64url-encoded JSON. The application
// uses the claims only to know who signed in (display and the user id it sends); the server
// decides what the token allows, so nothing local may rest on them for access.

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace till::jwt {

// A token that is not three segments, a middle segment that is not base64url, or claims that
// are not a JSON object. The message never quotes the token.
class JwtFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The claims object of the token.
nlohmann::ordered_json decodePayload(std::string_view token);

// Base64url (RFC 4648 section 5) without or with padding; fails with JwtFormatError on any
// other character or an impossible length.
std::string base64UrlDecode(std::string_view text);

}  // namespace till::jwt
