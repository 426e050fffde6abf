// Categories, payment methods, held carts and the held-cart card's actions.
#include "Models/category_model/category_model.h"
#include "Models/hold_cart_model/hold_cart_model.h"
#include "Models/payment_model/payment_model.h"
#include "model_test_support.h"

namespace till::test {
namespace {

TEST(CategoryModel, TreeWritesBackExactly) {
  const Json tree = modelFixture("get_all_categories.json");
  for (const Json& node : tree) expectWritesBackExactly<CategoryData>(node);
  const CategoryData drinks = CategoryData::fromJson(tree[0]);
  // Walks to the second child of the first category and then to that one's first child; the
  // fixture must keep this shape.
  EXPECT_EQ((*(*drinks.child)[1].child)[0].name, "Green tea");
  EXPECT_FALSE((*(*drinks.child)[1].child)[0].child);  // null, not empty
}

TEST(CategoryModel, KindsAndNulls) {
  // The id is cut to a whole number here too: 12.7 gives 12.
  EXPECT_EQ(CategoryData::fromJson(json(R"({"cat_id":12.7})")).catId, 12);
  const CategoryData leaf = CategoryData::fromJson(json(R"({"cat_id":3,"name":"Tea"})"));
  EXPECT_FALSE(leaf.child);
  // A leaf read without a child key still writes one, as null.
  EXPECT_EQ(toJsonText(leaf.toJson()), R"({"cat_id":3,"name":"Tea","child":null})");
  // A null in the child list is refused, although a null list is fine. For a nested fault the path
  // gathers one step per level.
  expectRefusals<CategoryData>({
      {"an id sent as text", R"({"cat_id":"12"})", ".cat_id"},
      {"an id sent as a boolean", R"({"cat_id":true})", ".cat_id"},
      {"a null child", R"({"child":[null]})", ".child[0]"},
      {"a bad node deep down", R"({"child":[{"child":[{"name":5}]}]})", ".child[0].child[0].name"},
  });
}

TEST(CategoryModel, DeepTreesAreBoundedNotFatal) {
  // 256 nodes are 512 JSON levels: the deepest text the parser accepts reads.
  std::string text;
  for (int i = 0; i < 256; ++i) text += R"({"cat_id":1,"child":[)";
  // Removes the innermost opening bracket so that the last node ends in a null child instead of a
  // list. With two nodes the text is {"cat_id":1,"child":[{"cat_id":1,"child":null}]}.
  text.pop_back();
  text += "null";
  // The innermost node has no list to close, so the first closing is a brace alone and the other
  // 255 close a list and its node.
  for (int i = 0; i < 256; ++i) text += i == 0 ? "}" : "]}";
  EXPECT_NO_THROW(CategoryData::fromJson(json(text)));
  // A tree built in memory beyond that is refused by the reader instead of exhausting the stack.
  Json root = Json::object();
  // Points at the deepest node so far. Each round gives that node a list with one empty object and
  // steps into it; nodes higher up are not touched again, so the pointer stays valid.
  Json* node = &root;
  for (int i = 0; i < 2000; ++i) {
    (*node)["child"] = Json::array({Json::object()});
    node = &(*node)["child"][0];
  }
  try {
    (void)CategoryData::fromJson(root);
    FAIL();
  } catch (const DecodingError& e) {
    EXPECT_NE(e.detail().find("deeper than 512"), std::string::npos) << e.what();
  }
}

TEST(PaymentModel, TextsOnlyAndTheTwoFixedMethods) {
  const PaymentData bacs =
      PaymentData::fromJson(json(R"({"id":"7","payment_slug":"bacs","payment_name":"Bank"})"));
  EXPECT_EQ(toJsonText(bacs.toJson()), R"({"id":"7","payment_slug":"bacs","payment_name":"Bank"})");
  // Payment ids are texts and nothing else, unlike the ids of held carts, which accept either
  // kind.
  expectRefusals<PaymentData>({{"an id sent as a number", R"({"id":3,"payment_slug":"cod"})", ".id"},
                               {"a slug sent as a number", R"({"payment_slug":1})", ".payment_slug"}});
  const auto fixed = PaymentData::fixedMethods();
  // The order is part of the check: cash with id "0" comes first, then card with id "-1".
  ASSERT_EQ(fixed.size(), 2u);
  EXPECT_EQ(toJsonText(fixed[0].toJson()),
            R"({"id":"0","payment_slug":"cash","payment_name":"Cash Payment"})");
  EXPECT_EQ(toJsonText(fixed[1].toJson()),
            R"({"id":"-1","payment_slug":"card","payment_name":"Card Payment"})");
}

TEST(HoldCartModels, HeldCartAnswerWritesBackExactlyWithIdsAsReceived) {
  const Json answer = modelFixture("hold_cart_get.json");
  expectWritesBackExactly<HoldCartModel>(answer);
  const HoldCartModel held = HoldCartModel::fromJson(answer);
  ASSERT_EQ(held.data->size(), 2u);
  // These references point into held, which must stay alive and unchanged while they are used.
  const HoldCartDataModel& first = (*held.data)[0];
  const HoldCartDataModel& second = (*held.data)[1];
  EXPECT_TRUE(first.id.isString());  // "15" stays a text
  EXPECT_EQ(toJsonText(first.id.json()), R"("15")");
  EXPECT_TRUE(second.id.isNumber());  // 16 stays a number
  EXPECT_EQ(toJsonText(second.id.json()), "16");
  EXPECT_EQ(first.cartData->holdData->customer->front().id, 17);
  EXPECT_EQ(first.cartData->cartData->size(), 2u);
  // The second cart arrives without contents, so callers must test cartData before following it.
  EXPECT_FALSE(second.cartData);
}

TEST(HoldCartModels, NullsAndWrongKinds) {
  const HoldCartModel none = HoldCartModel::fromJson(json(R"({"success":true})"));
  EXPECT_FALSE(none.data);
  EXPECT_EQ(toJsonText(none.toJson()["data"]), "null");
  // Four records are nested here, and the error path runs through all of them, from the answer
  // down to the line or customer at fault.
  expectRefusals<HoldCartModel>({
      {"data as an object", R"({"data":{}})", ".data"},
      {"a held cart that is no object", R"({"data":[7]})", ".data[0]"},
      {"a bad line inside a held cart", R"({"data":[{"cart_data":{"cart_data":[{"product_id":"88"}]}}]})",
       ".data[0].cart_data.cart_data[0].product_id"},
      {"a customer that is no object", R"({"data":[{"cart_data":{"hold_data":{"customer":[5]}}}]})",
       ".data[0].cart_data.hold_data.customer[0]"},
      {"a header id sent as text", R"({"data":[{"cart_data":{"hold_data":{"id":"17"}}}]})",
       ".data[0].cart_data.hold_data.id"},
  });
}

TEST(HoldCartModels, ActionTextForms) {
  // The enumerator ends in an underscore because delete is a C++ keyword; the text form leaves the
  // underscore out.
  EXPECT_EQ(toText(ApiActionType::delete_), "ApiActionType.delete");
  EXPECT_EQ(toText(ApiActionType::add), "ApiActionType.add");
  // The numeric values are fixed as well, so reordering the enumerators breaks this test.
  EXPECT_EQ(static_cast<int>(ApiActionType::delete_), 1);
  EXPECT_EQ(static_cast<int>(ApiActionType::add), 3);
}

}  // namespace
}  // namespace till::test
