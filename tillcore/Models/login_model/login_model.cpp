/*
 * Converts three service records to and from JSON through tables that pair each key with a member.
 * The fromJson and toJson of a record pass the same table to readRecord and writeRecord, so a key
 * added to a table takes part in both directions. The tables are function-local statics, built on
 * first use and shared by later calls.
 */
#include "Models/login_model/login_model.h"

#include "Models/login_model/base_model_fields.h"

namespace till {
namespace {

using namespace record;

// The envelope's fields are joined in front, which puts their keys first in the written object.
// Their pointers to BaseModel members work on a LoginPageModel because it derives from BaseModel.
const auto& loginFields() {
  static const auto fields =
      std::tuple_cat(baseModelFields(), std::tuple{
                                            field("id", &LoginPageModel::id),
                                            field("username", &LoginPageModel::username),
                                            field("email", &LoginPageModel::email),
                                            field("displayname", &LoginPageModel::displayname),
                                            field("first_name", &LoginPageModel::firstName),
                                            field("last_name", &LoginPageModel::lastName),
                                            field("full_name", &LoginPageModel::fullName),
                                            field("phone", &LoginPageModel::phone),
                                            field("roles", &LoginPageModel::roles),
                                            field("accountProfile", &LoginPageModel::accountProfile),
                                        });
  return fields;
}

// `data` is a JsonValue, so its key accepts any kind of JSON, unlike the two typed fields before
// it.
const auto& updateFields() {
  static const auto fields = std::tuple{
      field("response", &UpdateAccount::response),
      field("error", &UpdateAccount::error),
      field("data", &UpdateAccount::data),
  };
  return fields;
}

}  // namespace

BaseModel BaseModel::fromJson(const Json& json) {
  return readRecord<BaseModel>("BaseModel", json, baseModelFields());
}
Json BaseModel::toJson() const { return writeRecord(*this, baseModelFields()); }

LoginPageModel LoginPageModel::fromJson(const Json& json) {
  return readRecord<LoginPageModel>("LoginPageModel", json, loginFields());
}
Json LoginPageModel::toJson() const { return writeRecord(*this, loginFields()); }

UpdateAccount UpdateAccount::fromJson(const Json& json) {
  return readRecord<UpdateAccount>("UpdateAccount", json, updateFields());
}
Json UpdateAccount::toJson() const { return writeRecord(*this, updateFields()); }

}  // namespace till
