/*
 * Checks the cash drawer as it is stored while open and the records of drawers already closed.
 * Both are decoded and encoded again and must equal their source. The refusal tables show that the
 * typed fields reject a wrong kind, while some fields of the closing response keep whatever value
 * they are given.
 */
#include "Models/drawer_model/drawer_model.h"

#include "model_test_support.h"

namespace till::test {
namespace {

TEST(DrawerModels, StoredDrawerAndSaleHistoryWriteBackExactly) {
  expectWritesBackExactly<CashDrawerModel>(modelFixture("cash_drawer.json"));
  for (const Json& closed : modelFixture("closed_drawers.json"))
    expectWritesBackExactly<DrawerAmount>(closed);
  const auto history = modelFixture("closed_drawers.json");
  // The id inside the response is text; the refusal table below shows that the number 58 is not
  // accepted for it.
  EXPECT_EQ(DrawerAmount::fromJson(history[0]).response->id, "58");
  EXPECT_FALSE(DrawerAmount::fromJson(history[1]).response);  // a closing answer without a drawer
  EXPECT_EQ(CashDrawerModel::fromJson(modelFixture("cash_drawer.json")).paymentData->front().payByCash,
            "60.00");
}

TEST(DrawerModels, TheDrawerAsThePromptStoresIt) {
  CashDrawerModel opened;
  opened.openingAmount = "100";
  // An empty list is a value of its own: it is written as [], whereas a list never assigned would
  // be null.
  opened.paymentData = std::vector<CustomPaymentModel>{};
  const Json written = opened.toJson();
  EXPECT_EQ(
      toJsonText(written),
      R"({"openingAmount":"100","difference":null,"expectedAmount":null,"paymentData":[],)"
      R"("totalPaidAmount":null,"totalChanges":null,"totalAmount":null,"grandTotal":null,"totalCash":null,)"
      R"("totalOtherPayment":null})");
  EXPECT_EQ(CashDrawerModel::fromJson(written), opened);
}

TEST(DrawerModels, WrongKindsFailTheWholeRecord) {
  // The order of reading is not the order of writing. openingAmount is written first, yet with two
  // wrong values the payment list is the one reported. A key with spaces, such as Pay By Cash,
  // goes into the path as it stands.
  expectRefusals<CashDrawerModel>({
      {"an opening amount sent as a number", R"({"openingAmount":100})", ".openingAmount"},
      {"a payment entry that is no object", R"({"paymentData":[5]})", ".paymentData[0]"},
      {"a breakdown amount that is a number", R"({"paymentData":[{"Pay By Cash":5}]})",
       ".paymentData[0].Pay By Cash"},
      {"a total that is a number", R"({"grandTotal":140.5})", ".grandTotal"},
      {"the payment list is read first", R"({"openingAmount":100,"paymentData":[5]})", ".paymentData[0]"},
  });
  expectRefusals<DrawerAmount>({
      {"a drawer id sent as a number", R"({"response":{"id":58}})", ".response.id"},
      {"a response that is no object", R"({"response":"closed"})", ".response"},
  });
  // The same value in the fields that take anything is kept as the number it was.
  const DrawerAmount kept = DrawerAmount::fromJson(
      json(R"({"response":{"opening_balance":58,"cash_sale":110.0,"drawer_note":5}})"));
  // The numbers keep their form as well: 58 stays an integer and 110.0 keeps its decimal, while
  // the keys that were not sent are filled in as null.
  EXPECT_EQ(toJsonText(kept.toJson()),
            R"({"response":{"id":null,"outlet_id":null,"opening_balance":58,"closing_balance":null,)"
            R"("card_sale":null,"cash_sale":110.0,"drawer_note":5,"date":null},"session_id":null})");
}

}  // namespace
}  // namespace till::test
