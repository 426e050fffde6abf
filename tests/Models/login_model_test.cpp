/*
 * Reads the login-side answers BaseModel, LoginPageModel and UpdateAccount from JSON and checks
 * their fields, their written form and what they refuse. LoginPageModel carries BaseModel's
 * envelope too, so its output starts with those five keys and the envelope's kind rules bind it as
 * well. A missing key becomes an empty value and is written as null, whereas one wrong kind
 * refuses the whole record.
 */
#include "Models/login_model/login_model.h"

#include "model_test_support.h"

namespace till::test {
namespace {

TEST(LoginModels, StoredUserWritesBackExactlyWithTheEnvelopeFirst) {
  const Json user = modelFixture("user_data.json");
  expectWritesBackExactly<LoginPageModel>(user);
  const Json written = LoginPageModel::fromJson(user).toJson();
  // Stops the test here on a short record, before the iterator below could run past the end.
  ASSERT_EQ(written.size(), 15u);
  // Five envelope keys, then the first of the user's own. The order holds because the JSON type
  // keeps insertion order.
  const char* first[] = {"message", "success", "authkey", "status", "session_id", "id"};
  auto it = written.begin();
  for (const char* key : first) EXPECT_EQ((it++).key(), key);
  EXPECT_EQ(LoginPageModel::fromJson(user).roles, (std::vector<std::string>{"pos_cashier", "customer"}));
}

TEST(LoginModels, AnswersWithMissingKeysReadAsNull) {
  const BaseModel login = BaseModel::fromJson(json(R"({"success":true,"authkey":"eyJhbGciOi.x.y"})"));
  EXPECT_EQ(login.success, true);
  EXPECT_EQ(login.authkey, "eyJhbGciOi.x.y");
  EXPECT_EQ(login.message, std::nullopt);
  EXPECT_EQ(login.status, std::nullopt);
  EXPECT_EQ(login.sessionId, std::nullopt);
  EXPECT_EQ(toJsonText(login.toJson()),
            R"({"message":null,"success":true,"authkey":"eyJhbGciOi.x.y","status":null,"session_id":null})");

  const LoginPageModel claims =
      LoginPageModel::fromJson(json(R"({"id":12.0,"username":"mq","exp":1772633109})"));
  EXPECT_EQ(claims.id, 12);
  EXPECT_EQ(LoginPageModel::fromJson(json(R"({"username":"mq"})")).id, std::nullopt);
  // An empty record writes only nulls, and those must read back as the same empty record.
  EXPECT_EQ(LoginPageModel::fromJson(LoginPageModel{}.toJson()), LoginPageModel{});

  const UpdateAccount refused =
      UpdateAccount::fromJson(json(R"({"response":false,"error":"Wrong password"})"));
  EXPECT_EQ(refused.response, false);
  EXPECT_TRUE(refused.data.isNull());
  EXPECT_EQ(toJsonText(refused.toJson()), R"({"response":false,"error":"Wrong password","data":null})");
  const UpdateAccount updated = UpdateAccount::fromJson(
      json(R"({"response":true,"data":{"profile_pic":"https://shop.example/p.png"}})"));
  // The data field keeps whatever JSON came in, with no record type imposed on it.
  EXPECT_EQ(toJsonText(updated.data.json()), R"({"profile_pic":"https://shop.example/p.png"})");
}

TEST(LoginModels, WrongKindsFailTheWholeRead) {
  // Status is a text here, so a body with the number 401 cannot be read as this record; the REST
  // client's 401 rule works on the raw JSON instead.
  expectRefusals<BaseModel>({
      {"a logout answer whose status is the number 401", R"({"success":false,"status":401})", ".status"},
      {"success as text", R"({"success":"true"})", ".success"},
      {"a token that is no text", R"({"authkey":{"t":1}})", ".authkey"},
  });
  expectRefusals<LoginPageModel>({
      {"an id sent as text", R"({"id":"42"})", ".id"},
      {"a role that is no text", R"({"roles":["pos_cashier",7]})", ".roles[1]"},
      {"roles as one text", R"({"roles":"pos_cashier"})", ".roles"},
      {"a number where a name is required", R"({"first_name":5})", ".first_name"},
      {"the envelope's rules hold too", R"({"status":401,"id":1})", ".status"},
  });
  expectRefusals<UpdateAccount>({{"an error that is no text", R"({"error":false})", ".error"}});
}

}  // namespace
}  // namespace till::test
