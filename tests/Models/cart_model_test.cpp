/*
 * Checks how a cart line is read from JSON, priced and written back. Lines come from fixtures,
 * from a catalogue product's own JSON or from short field lists wrapped by a helper. The tests
 * tell apart input that falls back to a default, input that falls back and also logs, and input
 * that makes the whole line fail. Many compare the written text instead of the value, since false
 * and "false", or 0 and 0.0, differ only there.
 */
#include "Models/cart_model/cart_model.h"

#include "Models/home_model/home_model.h"
#include "model_test_support.h"
#include "support/console_capture.h"

namespace till::test {
namespace {

// Takes the inside of a JSON object, so line("") reads {} and shows the bare defaults.
CartModel line(const std::string& fields) { return CartModel::fromJson(json("{" + fields + "}")); }

TEST(CartModel, StoredLinesWriteBackExactly) {
  const Json lines = modelFixture("cart_lines.json");
  // A reader that put a value in the wrong field and wrote it back from there would still pass
  // this round trip, so the checks below look at the fields themselves.
  for (const Json& l : lines) expectWritesBackExactly<CartModel>(l);
  const CartModel latte = CartModel::fromJson(lines[0]);
  ASSERT_TRUE(latte.variations);
  ASSERT_EQ(latte.variations->attributes.size(), 2u);
  EXPECT_EQ(latte.variations->attributes[0].first, "pa_size");
  // Options arrive either as an object or as a list. The fixture has one of each, and the shape
  // must survive reading for the line to write back exactly.
  EXPECT_TRUE(std::holds_alternative<TextMap>(latte.variations->attributes[0].second.options));
  EXPECT_TRUE(
      std::holds_alternative<std::vector<std::string>>(latte.variations->attributes[1].second.options));
  ASSERT_EQ(latte.variations->variation.size(), 2u);
  EXPECT_EQ(*latte.variations->variation[1].varAttr.find("pa_milk"), "Oat");
  EXPECT_EQ(CartModel::fromJson(lines[2]).remove.json(), "900001-Q7vK2mX9pLr4TzB8nWc3");
}

TEST(CartModel, ALineMadeFromACatalogueProduct) {
  for (const Json& p : modelFixture("get_products.json")) {
    const HomeData product = HomeData::fromJson(p);
    // The line is read from what HomeData writes, not from the raw fixture, so this ties the two
    // models' key names together.
    const CartModel l = CartModel::fromJson(product.toJson());
    EXPECT_EQ(l.productId, product.productId);
    EXPECT_EQ(l.id, std::nullopt);
    EXPECT_EQ(l.name, std::nullopt);
    EXPECT_TRUE(l.remove.isNull());
    EXPECT_EQ(l.virtual_, std::nullopt);
    EXPECT_EQ(l.boughtWeight, 0.0);
    const Json written = l.toJson();
    // Every product must give the same 29 keys, so a key added to or dropped from the written line
    // shows up here.
    EXPECT_EQ(written.size(), 29u);
    // The inner quotes matter: the default is the text "false", not the boolean.
    EXPECT_EQ(toJsonText(written["options"]), R"("false")");
    EXPECT_EQ(toJsonText(written["boughtWeight"]), "0.0");
    EXPECT_TRUE(written["variations"]["variation"].is_array());
  }
}

TEST(CartModel, DefaultsOfTheReader) {
  const CartModel bare = line("");
  EXPECT_EQ(bare.options.json(), "false");  // the text, read back as that text
  EXPECT_EQ(CartModel::fromJson(bare.toJson()).options.json(), "false");
  EXPECT_EQ(line(R"("options":false)").options.json(), false);  // the boolean stays a boolean
  EXPECT_EQ(toJsonText(line(R"("options":false)").toJson()["options"]), "false");
  EXPECT_EQ(toJsonText(bare.toJson()["boughtWeight"]), "0.0");
  // A line built field by field keeps its nulls.
  EXPECT_EQ(toJsonText(CartModel{}.toJson()["variations"]), "null");
}

TEST(CartModel, LineTotals) {
  // The total is unit price times quantity times weight: 10 * 3 * 0.5 = 15. A missing or null
  // quantity counts as 1, and a zero or missing weight leaves the total alone. A special price
  // replaces the price only when lower, so 8 beats 10 but 12 does not. Empty or null specials are
  // passed over silently, while "soon" or true logs one line. A price of "ten" gives 0 even beside
  // a special of "8".
  const struct {
    const char* fields;
    double total;
    std::size_t debugLines;
  } cases[] = {
      {R"("price":"10","quantity":3,"boughtWeight":0)", 30, 0},
      {R"("price":"10","quantity":3,"boughtWeight":0.5)", 15, 0},
      {R"("price":"10","quantity":null)", 10, 0},
      {R"("price":"10","boughtWeight":0.5)", 5, 0},
      {R"("price":"10","special":"8","quantity":2)", 16, 0},
      {R"("price":"10","special":"12")", 10, 0},
      {R"("price":"10","special":"")", 10, 0},
      {R"("price":"10","special":null)", 10, 0},
      // A special price sent as a number counts, as on the product card.
      {R"("price":"10","special":8)", 8, 0},
      {R"("price":10,"special":8.5,"quantity":2)", 17, 0},
      {R"("price":"10","special":"soon")", 10, 1},
      {R"("price":"10","special":true)", 10, 1},
      {R"("price":"","quantity":2)", 0, 0},
      {R"("price":"ten","special":"8")", 0, 1},
      {R"("quantity":4)", 0, 0},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case keeps its line count apart from the others.
    ConsoleCapture console;
    EXPECT_DOUBLE_EQ(line(c.fields).totalItemPrice(), c.total) << c.fields;
    EXPECT_EQ(console.lines().size(), c.debugLines) << c.fields;
  }
}

// Text and numbers compare by value, and the special price must be strictly lower: "10" against 10
// is no special price.
TEST(CartModel, SpecialPriceOfALine) {
  const struct {
    const char* fields;
    bool special;
  } cases[] = {
      {R"("special":"8","price":"10")", true},
      {R"("special":8,"price":"10")", true},
      {R"("special":"10","price":10)", false},
      {R"("special":"","price":"10")", false},
      {R"("price":"10")", false},
      {R"("special":[8],"price":"10")", false},
  };
  // One capture spans all the cases, so the count below is their sum.
  ConsoleCapture console;
  for (const auto& c : cases) EXPECT_EQ(line(c.fields).hasSpecialPrice(), c.special) << c.fields;
  EXPECT_EQ(console.lines().size(), 1u);  // only the list: it is neither empty nor a number
}

TEST(CartModel, VariationsFromAnyValue) {
  // None of these values is an object, yet each reads as present but empty variations instead of
  // null or a failure.
  for (const char* value : {"false", R"("false")", "null", "5", "[1,2]", R"("none")"}) {
    const CartModel l = line(std::string(R"("variations":)") + value);
    ASSERT_TRUE(l.variations) << value;
    EXPECT_EQ(toJsonText(l.variations->toJson()), R"({"variation":[]})") << value;
  }
  // An attribute named "variation" (an object, not a list) keeps its place; the list takes it.
  const auto v = ProductVariations::fromDynamic(json(
      R"({"variation":{"key":"variation","name":"V","visible":true,"variation":false,"options":null},)"
      R"("pa_x":{"key":"pa_x","name":"X","visible":false,"variation":true,"options":[1,2.5,"c",null]},"note":"x"})"));
  // Three keys go in and two attributes come out: "note" holds a plain text, not an object, so it
  // is dropped and is missing from the written text too.
  ASSERT_EQ(v.attributes.size(), 2u);
  EXPECT_EQ(v.attributes[0].first, "variation");
  // List elements of any of these kinds become text, null included, which turns into "null".
  EXPECT_EQ(std::get<std::vector<std::string>>(v.attributes[1].second.options),
            (std::vector<std::string>{"1", "2.5", "c", "null"}));
  EXPECT_EQ(toJsonText(v.toJson()),
            R"({"variation":[],"pa_x":{"key":"pa_x","name":"X","visible":false,"variation":true,)"
            R"("options":["1","2.5","c","null"]}})");
}

TEST(CartModel, ABadVariationFailsTheWholeLine) {
  // Holds the keys of a variation except var_sku, which the callers put in front.
  const std::string item =
      R"("var_id":"1","var_global_unique_id":"","var_slug":"s","weight":0,"length":0,"width":0,)"
      R"("height":0,"var_attr":{},"var_img":"","var_price":"1","stock":"1","tax":0,"originalTax":0)";
  // Shows that the item is accepted as it stands, so the refusal of the text weight below comes
  // from the "weight" appended after it. That row relies on the later of two equal keys winning.
  EXPECT_NO_THROW(line(R"("variations":{"variation":[{"var_sku":"k",)" + item + "}]}"));
  // Each row gives a label, the line's JSON and the path of the value at fault, with list
  // positions counted from 0.
  expectRefusals<CartModel>({
      {"a variation without var_id", R"({"variations":{"variation":[{"var_price":"1"}]}})",
       ".variations.variation[0].var_id"},
      {"a variation without var_price", R"({"variations":{"variation":[{"var_id":"1"}]}})",
       ".variations.variation[0].var_price"},
      {"a weight sent as text",
       R"({"variations":{"variation":[{"var_sku":"k",)" + item + R"(,"weight":"0.5"}]}})",
       ".variations.variation[0].weight"},
      {"a variation that is no object", R"({"variations":{"variation":[null]}})", ".variations.variation[0]"},
      {"an option value that is a number",
       R"({"variations":{"pa_x":{"key":"pa_x","name":"X","visible":true,"variation":true,"options":{"a":1}}}})",
       ".variations.pa_x.options.a"},
      {"an attribute without its key",
       R"({"variations":{"pa_x":{"name":"X","visible":true,"variation":true}}})", ".variations.pa_x.key"},
      {"a product id sent as text", R"({"product_id":"88"})", ".product_id"},
      {"a name sent as a number", R"({"name":5})", ".name"},
      {"a bought weight sent as text", R"({"boughtWeight":"0.5"})", ".boughtWeight"},
  });
}

// A store that leaves out any key of a variation but its id and price still sells it.
TEST(CartModel, AVariationsMissingKeysReadAsDefaults) {
  // The second variation sends explicit nulls, which must read like missing keys.
  const CartModel l = line(R"("variations":{"variation":[{"var_id":"7","var_price":"4.20"},)"
                           R"({"var_id":"8","var_price":"5","var_global_unique_id":null,"weight":null}]})");
  ASSERT_EQ(l.variations->variation.size(), 2u);
  const VariationItem& v = l.variations->variation[0];
  EXPECT_EQ(v.varId, "7");
  EXPECT_EQ(v.varPrice, "4.20");
  EXPECT_EQ(v.varSku, "");
  EXPECT_EQ(v.varGlobalUniqueId, "");
  EXPECT_EQ(v.stock, "");
  EXPECT_EQ(v.weight, 0);
  EXPECT_EQ(v.tax, 0);
  EXPECT_TRUE(v.varAttr.entries.empty());
  EXPECT_TRUE(v.varSale.isNull());
  EXPECT_EQ(l.variations->variation[1].varGlobalUniqueId, "");
}

TEST(CartModel, ImageAddressFollowsTheProductRule) {
  // The src is found although it is in single quotes and follows an alt in double quotes.
  EXPECT_EQ(line(R"("image":"<img alt=\"\" src='https://s.example/l.jpg'>")").extractHtml(),
            "https://s.example/l.jpg");
  // A plain address needs no tag, and its leading space is cut.
  EXPECT_EQ(line(R"("image":" https://s.example/x.jpg")").extractHtml(), "https://s.example/x.jpg");
}

}  // namespace
}  // namespace till::test
