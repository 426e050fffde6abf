/*
 * Checks OrdersData through its readers and then the handling of a create-order answer. The
 * tolerant reading turns numbers, booleans, lists and objects into texts where the record holds a
 * scalar, while fromStrictJson keeps the declared kinds. Some fields forgive odd input, such as
 * shipping, notes and tax lines; elsewhere a wrong kind refuses the whole order. For a new order,
 * isCreatedOrderAnswer first decides from the raw ids, and only then does readCreatedOrder build
 * the record.
 */
#include "Models/order_model/order_model.h"

#include "model_test_support.h"

namespace till::test {
namespace {

// Reads through fromJson, the tolerant reading; the strict tests call their reader by name.
OrdersData order(const std::string& fields) { return OrdersData::fromJson(json("{" + fields + "}")); }

TEST(OrdersData, OrderListWritesBackExactlyThroughEveryReader) {
  for (const Json& o : modelFixture("get_orders.json")) {
    expectWritesBackExactly<OrdersData>(o);
    // The fixture must already hold texts in the text fields: a bare 25.5 in order_total would
    // come back quoted and the comparison would fail.
    EXPECT_EQ(toJsonText(OrdersData::fromMixedJson(o).toJson()), toJsonText(o));
    EXPECT_EQ(toJsonText(OrdersData::fromStrictJson(o).toJson()), toJsonText(o));
  }
  const OrdersData first = OrdersData::fromJson(modelFixture("get_orders.json")[0]);
  EXPECT_EQ(first.products->size(), 2u);
  EXPECT_TRUE((*first.products)[1].productId.isString());  // held as received
  EXPECT_EQ(first.taxLines->front().title, "VAT");
  EXPECT_EQ(first.outletData->outletCity, "Leeds");
}

TEST(OrdersData, TolerantReadingTakesTheTextFormOfScalars) {
  const struct {
    const char* value;
    const char* text;
  } cases[] = {{"25.5", "25.5"}, {"25.0", "25.0"},        {"25", "25"},       {"-3", "-3"},
               {"true", "true"}, {R"("13.18")", "13.18"}, {"[1,2]", "[1,2]"}, {R"({"a":1})", R"({"a":1})"}};
  for (const auto& c : cases) {
    // The same value goes into one field declared as text and two that accept any kind, so a row
    // shows that all three end up alike. The number form survives: 25.0 stays "25.0" and does not
    // become "25".
    const OrdersData o = order(std::string(R"("order_total":)") + c.value + R"(,"tendered":)" + c.value +
                               R"(,"order_number":)" + c.value);
    EXPECT_EQ(o.orderTotal, c.text) << c.value;
    EXPECT_EQ(o.tendered.json(), c.text) << c.value;  // "any" fields become texts too
    EXPECT_EQ(o.orderNumber.json(), c.text) << c.value;
  }
  // Null is the exception: it stays an empty value and does not become the text "null".
  EXPECT_EQ(order(R"("order_total":null)").orderTotal, std::nullopt);
  EXPECT_TRUE(order(R"("tendered":null)").tendered.isNull());
  // The strict reading alone keeps the declared kinds.
  EXPECT_THROW(OrdersData::fromStrictJson(json(R"({"order_total":25.5})")), DecodingError);
  // The strict reading leaves 25.5 a number in a field that accepts any kind.
  EXPECT_EQ(OrdersData::fromStrictJson(json(R"({"tendered":25.5})")).tendered.json(), 25.5);
}

TEST(OrdersData, ShippingAsAnObjectOrAText) {
  const OrdersData text = order(R"("shipping":"Collect from the counter")");
  EXPECT_FALSE(text.shipping);
  EXPECT_EQ(text.shippingRaw, "Collect from the counter");
  // A shipping text is written under its own key, shippingRaw, and shipping itself goes out as
  // null. A reader of the written form must therefore look in both places.
  const Json written = text.toJson();
  EXPECT_TRUE(written["shipping"].is_null());
  EXPECT_EQ(written["shippingRaw"], "Collect from the counter");
  // Through the cache: the tolerant reading finds the text where the writer left it.
  EXPECT_EQ(OrdersData::fromMixedJson(written).shippingRaw, "Collect from the counter");
  EXPECT_EQ(OrdersData::fromStrictJson(written).shippingRaw, "Collect from the counter");

  // Kinds that are neither object nor text are dropped without an error, unlike billing, where a
  // text refuses the order.
  for (const char* other : {"5", "[1]", "true", "null"}) {
    const OrdersData o = order(std::string(R"("shipping":)") + other);
    EXPECT_FALSE(o.shipping) << other;
    EXPECT_FALSE(o.shippingRaw) << other;
  }
  // When shipping is an object it wins, and a leftover shippingRaw is discarded, so the two are
  // not both set.
  const OrdersData object = order(R"("shipping":{"city":"York"},"shippingRaw":"old text")");
  EXPECT_EQ(object.shipping->city, "York");
  EXPECT_FALSE(object.shippingRaw);
}

TEST(OrdersData, NotesAndTaxLines) {
  // A null note becomes an empty text rather than vanishing, so the later notes keep their
  // positions.
  EXPECT_EQ(order(R"("order_notes":[null,5,"Paid"])").orderNotes,
            (std::vector<std::string>{"", "5", "Paid"}));
  EXPECT_EQ(order(R"("order_notes":null)").orderNotes, std::nullopt);
  // A tax_lines value that is no list reads as an empty list, while null reads as no list at all.
  EXPECT_EQ(order(R"("tax_lines":"none")").taxLines, std::vector<TaxLines>{});
  EXPECT_EQ(order(R"("tax_lines":null)").taxLines, std::nullopt);
  // Entries that are no objects are skipped, so three entries leave one line. An entry that is an
  // object is still read strictly by kind: a numeric title refuses the order.
  const OrdersData mixed = order(R"("tax_lines":[5,{"id":2,"title":"VAT"},"x"])");
  ASSERT_EQ(mixed.taxLines->size(), 1u);
  EXPECT_EQ(mixed.taxLines->front().id, 2);
  EXPECT_EQ(order(R"("products":[{"product_unit_price":4.5,"product_id":93.0}])")
                .products->front()
                .productUnitPrice,
            "4.5");
}

TEST(OrdersData, WrongKindsFailTheWholeOrderInBothReaders) {
  // Products are stricter than tax lines: a null product line refuses the order. In the last row
  // both outlet fields are wrong, and the error names outlet_address although outlet_name comes
  // first in the input.
  const std::vector<Refusal> cases = {
      {"billing as a text", R"({"billing":"12 Mill Lane"})", ".billing"},
      {"an id sent as text", R"({"id":"17"})", ".id"},
      {"an order id sent as text", R"({"order_id":"1042"})", ".order_id"},
      {"a product name that is a number", R"({"products":[{"product_name":5}]})",
       ".products[0].product_name"},
      {"a product line that is no object", R"({"products":[null]})", ".products[0]"},
      {"products as an object", R"({"products":{}})", ".products"},
      {"notes as a text", R"({"order_notes":"Paid"})", ".order_notes"},
      {"a tax line title that is a number", R"({"tax_lines":[{"title":20}]})", ".tax_lines[0].title"},
      {"an outlet field that is a number", R"({"outlet_data":{"outlet_postcode":12345}})",
       ".outlet_data.outlet_postcode"},
      {"a refund sent as text", R"({"total_refund":"0"})", ".total_refund"},
      {"outlet keys are read in alphabetical order",
       R"({"outlet_data":{"outlet_name":1,"outlet_address":2}})", ".outlet_data.outlet_address"},
  };
  expectRefusals<OrdersData>(cases);
  // Only the refusal is checked for this reader; the error paths are compared for fromJson above.
  for (const Refusal& c : cases)
    EXPECT_THROW(OrdersData::fromMixedJson(json(c.input)), DecodingError) << c.name;
}

}  // namespace
}  // namespace till::test

namespace till::test {
namespace {

TEST(CreatedOrderAnswer, CreatedIsDecidedOnTheRawIdsThenTheOrderIsReadTolerantly) {
  // An id counts when it is a whole number or a text made up entirely of digits, under either key.
  // So "17" and 19.0 pass, while "17a", " 17", an empty text and true do not.
  const struct {
    const char* answer;
    bool created;
    std::optional<std::int64_t> id, orderId;
  } rows[] = {
      {R"({"id":17})", true, 17, std::nullopt},
      {R"({"id":"17"})", true, 17, std::nullopt},
      {R"({"order_id":18})", true, std::nullopt, 18},
      {R"({"id":null,"order_id":"5"})", true, std::nullopt, 5},
      {R"({"id":19.0})", true, 19, std::nullopt},
      {R"({"id":"17a"})", false, {}, {}},
      {R"({"id":""})", false, {}, {}},
      {R"({"id":" 17"})", false, {}, {}},
      {R"({"id":true})", false, {}, {}},
      {R"({"status":401,"message":"Session expired"})", false, {}, {}},
      {"{}", false, {}, {}},
      {"[17]", false, {}, {}},
      {R"("17")", false, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    const Json answer = json(row.answer);
    // Must hold before the answer is read, since rows without a usable id are not meant for
    // readCreatedOrder.
    ASSERT_EQ(isCreatedOrderAnswer(answer), row.created);
    if (!row.created) continue;
    const OrdersData o = readCreatedOrder(answer);
    EXPECT_EQ(o.id, row.id);
    EXPECT_EQ(o.orderId, row.orderId);
  }
  // An order the reader refuses still stands, by its ids alone.
  const OrdersData refused =
      readCreatedOrder(json(R"({"id":"21","order_id":21,"products":"none","billing":7})"));
  // The products and billing kinds would refuse this order, so the result falls back to the two
  // ids, with the text "21" turned into a number, and leaves the rest empty.
  EXPECT_EQ(refused.id, 21);
  EXPECT_EQ(refused.orderId, 21);
  EXPECT_EQ(refused.products, std::nullopt);
  // The rest of a readable answer is kept.
  EXPECT_EQ(readCreatedOrder(json(R"({"id":"22","order_total":"25.00"})")).orderTotal, "25.00");
}

}  // namespace
}  // namespace till::test
