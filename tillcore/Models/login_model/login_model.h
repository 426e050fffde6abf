#pragma once
// The answer envelope of the point-of-sale service (`BaseModel`), the signed-in user
// (`LoginPageModel`, also kept in the settings as "userData") and the answer of an account
// update (`UpdateAccount`). Every field may be null; a missing key reads as null.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Models/json_value.h"

namespace till {

// The answer of "login" and "logout", and the base of the signed-in user and of the store
// configuration answer.
struct BaseModel {
  std::optional<std::string> message;  // shown when a sign-in is refused
  std::optional<bool> success;
  std::optional<std::string> authkey;  // the session token of a "login" answer
  std::optional<std::string> status;   // text only (the number 401 fails the read)
  std::optional<std::string> sessionId;

  static BaseModel fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const BaseModel&) const = default;
};

// The signed-in user: the five envelope fields, then the user's own.
struct LoginPageModel : BaseModel {
  std::optional<std::int64_t> id;  // its decimal text becomes the stored user id
  std::optional<std::string> username;
  std::optional<std::string> email;
  std::optional<std::string> displayname;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> fullName;
  std::optional<std::string> phone;
  std::optional<std::vector<std::string>> roles;
  std::optional<std::string> accountProfile;  // profile picture address

  static LoginPageModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;  // 15 keys, the envelope's first
  bool operator==(const LoginPageModel&) const = default;
};

// The answer of "update-manager".
struct UpdateAccount {
  std::optional<bool> response;      // true when the account was updated
  std::optional<std::string> error;  // the service's error text otherwise
  JsonValue data;                    // anything; holds the new profile picture address

  static UpdateAccount fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const UpdateAccount&) const = default;
};

}  // namespace till
