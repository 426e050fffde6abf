/*
 * Checks three customer shapes: the stored customer, the form that creates or edits one, and the
 * answer to that form. Stored customers and answers go through fromJson and toJson and must come
 * back unchanged, while the form is tested for writing alone. Much of the comparing is done on the
 * encoded text, so key order and the difference between null and empty text are pinned along with
 * the values.
 */
#include "Models/customer_model/customer_model.h"

#include "model_test_support.h"

namespace till::test {
namespace {

TEST(CustomerModels, CustomerListWritesBackExactly) {
  const Json list = modelFixture("get_customers.json");
  for (const Json& c : list) expectWritesBackExactly<CustomersData>(c);
  // The checks below depend on the fixture's order: the default customer first, an ordinary one
  // without a shipping address second.
  const CustomersData walkIn = CustomersData::fromJson(list[0]);
  const CustomersData ines = CustomersData::fromJson(list[1]);
  EXPECT_TRUE(walkIn.isDefaultCustomer());
  EXPECT_FALSE(ines.isDefaultCustomer());
  EXPECT_EQ(walkIn.billing->city, "Leeds");
  EXPECT_FALSE(ines.shipping);
  ASSERT_TRUE(ines.coupons);
  // A coupon is held as the JSON it arrived as, with no model of its own, so its keys keep their
  // order and the amount stays a number.
  EXPECT_EQ(toJsonText((*ines.coupons)[1].json()), R"({"code":"SPRING","amount":5})");  // unchanged
}

TEST(CustomerModels, NullsAndMissingKeys) {
  const CustomersData bare = CustomersData::fromJson(json(R"({"id":5,"first_name":"Ana"})"));
  EXPECT_FALSE(bare.billing);
  EXPECT_FALSE(bare.shipping);
  // Comparing the text pins the order of the keys too, and shows that unset fields are written as
  // null.
  EXPECT_EQ(toJsonText(bare.toJson()),
            R"({"id":5,"email":null,"first_name":"Ana","last_name":null,"username":null,"avatar_url":null,)"
            R"("coupons":null,"billing":null,"shipping":null,"is_true":null,"default_customer":null})");
  const Json empty = CustomersData{}.toJson();
  EXPECT_EQ(empty.size(), 11u);
  for (const auto& [key, value] : empty.items()) EXPECT_TRUE(value.is_null()) << key;
}

TEST(CustomerModels, WrongKindsFailTheWholeCustomer) {
  // Nothing is converted between kinds: "17" is no id, 1 is not true, and an empty list does not
  // pass for an empty object.
  expectRefusals<CustomersData>({
      {"an id sent as text", R"({"id":"17"})", ".id"},
      {"the default flag as the number 1", R"({"id":17,"default_customer":1})", ".default_customer"},
      {"an address sent as a list", R"({"billing":[]})", ".billing"},
      {"a number where a text is required", R"({"shipping":{"postcode":12345}})", ".shipping.postcode"},
      {"coupons as an object", R"({"coupons":{}})", ".coupons"},
  });
}

TEST(CustomerModels, CustomerFormWritesItsThirteenKeysInOrder) {
  CreateCustomerModel form;
  // Three cases give the id text: no customer gives the literal "customer_id", a customer without
  // an id gives "0", and one with id 23 gives "23".
  form.posCustomerId = CreateCustomerModel::posCustomerIdFor(nullptr);
  form.posCustomerName = "Olek Brand";
  // Empty text and an unset field must stay apart: this one is written as "", the untouched ones
  // as null.
  form.posCustomerPhone = "";
  EXPECT_EQ(toJsonText(form.toJson()),
            R"({"pos_customer_id":"customer_id","pos_customer_name":"Olek Brand","pos_customer_phone":"",)"
            R"("pos_customer_email":null,"pos_customer_fname":null,"pos_customer_lname":null,)"
            R"("pos_customer_bemail":null,"pos_customer_address1":null,"pos_customer_address2":null,)"
            R"("pos_customer_city":null,"pos_customer_state":null,"pos_customer_pincode":null,)"
            R"("pos_customer_country":null})");
  CustomersData editing;
  EXPECT_EQ(CreateCustomerModel::posCustomerIdFor(&editing), "0");
  editing.id = 23;
  EXPECT_EQ(CreateCustomerModel::posCustomerIdFor(&editing), "23");
}

TEST(CustomerModels, CreateCustomerAnswer) {
  const Json answer = modelFixture("create_customer_answer.json");
  expectWritesBackExactly<CreateCustomerData>(answer);
  const CreateCustomerData created = CreateCustomerData::fromJson(answer);
  EXPECT_FALSE(created.isRefused());
  EXPECT_EQ(created.error, std::nullopt);
  EXPECT_EQ(created.data->shipping->toJson().size(), 9u);
  EXPECT_EQ(created.data->billing->toJson().size(), 11u);

  // A refusal decodes like any other answer, here without a data key. The caller learns of it from
  // isRefused() and not from an exception.
  const auto refused =
      CreateCustomerData::fromJson(json(R"({"success":0,"msg":"Email already exists","error":1})"));
  EXPECT_TRUE(refused.isRefused());
  EXPECT_EQ(refused.msg, "Email already exists");
  expectRefusals<CreateCustomerData>({
      {"error as text", R"({"error":"1"})", ".error"},
      {"the created customer's address as a list", R"({"data":{"billing":["x"]}})", ".data.billing"},
      {"the created customer's id as text", R"({"data":{"id":"31"}})", ".data.id"},
  });
}

}  // namespace
}  // namespace till::test
