/*
 * Reads HomeData products from JSON, writes them back, and checks the answers the record derives:
 * sold by weight, on special price, and the picture's address. Most tests are tables whose rows
 * hold the inside of a JSON object; product() wraps and reads it, and the row's other fields say
 * what to expect. The row's text is printed on failure, so a failing case names itself. The
 * fixture test depends on the order of get_products.json, because it picks its second product by
 * index.
 */
#include "Models/home_model/home_model.h"

#include "model_test_support.h"
#include "support/console_capture.h"

namespace till::test {
namespace {

// Takes the members without the outer braces, so an empty text gives an empty product.
HomeData product(const std::string& fields) { return HomeData::fromJson(json("{" + fields + "}")); }

TEST(HomeData, CatalogueWritesBackExactly) {
  const Json list = modelFixture("get_products.json");
  for (const Json& p : list) expectWritesBackExactly<HomeData>(p);
  const HomeData beans = HomeData::fromJson(list[1]);
  EXPECT_TRUE(beans.price.isNumber());  // 24 stays the number 24
  EXPECT_EQ(toJsonText(beans.toJson()["price"]), "24");
  EXPECT_EQ(toJsonText(beans.toJson()["originalTax"]), "4.0");
}

TEST(HomeData, NullsMissingKeysAndWrongKinds) {
  const Json empty = HomeData::fromJson(json("{}")).toJson();
  // The writer puts out every key even when nothing was read, so adding or removing a field
  // changes this count.
  EXPECT_EQ(empty.size(), 25u);
  for (const auto& [key, value] : empty.items()) EXPECT_TRUE(value.is_null()) << key;
  // A fraction is cut off, not rounded: 12.9 gives 12.
  EXPECT_EQ(product(R"("product_id":12.9)").productId, 12);
  expectRefusals<HomeData>({
      {"a product id sent as text", R"({"product_id":"88"})", ".product_id"},
      {"a title sent as a number", R"({"title":5})", ".title"},
      {"a category list with a text", R"({"categories":[12,"14"]})", ".categories[1]"},
      {"a tax sent as text", R"({"tax":"0.64"})", ".tax"},
      {"stock sent as a number", R"({"stock":12})", ".stock"},
  });
}

TEST(HomeData, SoldByWeight) {
  // A product is weighted when its type is "simple", its weight reads as a number above zero, and
  // its unit is neither missing, empty nor "0". Each false row breaks just one of these.
  const struct {
    const char* fields;
    bool weighted;
  } cases[] = {
      {R"("weight":1.5,"weight_unit":"kg","type":"simple")", true},
      {R"("weight":" 0.25 ","weight_unit":"g","type":"simple")", true},
      {R"("weight":1.5,"weight_unit":"kg","type":"variable")", false},
      {R"("weight":1.5,"weight_unit":"0","type":"simple")", false},
      {R"("weight":1.5,"weight_unit":"","type":"simple")", false},
      {R"("weight":1.5,"type":"simple")", false},
      {R"("weight":"0.0","weight_unit":"kg","type":"simple")", false},
      {R"("weight":null,"weight_unit":"kg","type":"simple")", false},
      {R"("weight":"","weight_unit":"kg","type":"simple")", false},
      {R"("weight":"heavy","weight_unit":"kg","type":"simple")", false},
      {R"("weight":-2,"weight_unit":"kg","type":"simple")", false},
      {R"("weight":1.5,"weight_unit":"kg")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(product(c.fields).isWeighted(), c.weighted) << c.fields;
}

TEST(HomeData, SpecialPriceAndItsDebugLine) {
  // The special price must be strictly below the price, compared as numbers: 8.50 beats 10, while
  // 10 against 10 does not. A side that is missing or unreadable gives false and one console line.
  const struct {
    const char* fields;
    bool special;
    std::size_t lines;
  } cases[] = {
      {R"("special":"10","price":"10")", false, 0}, {R"("special":8,"price":"10")", true, 0},
      {R"("special":"8.50","price":10)", true, 0},  {R"("special":"12","price":"10")", false, 0},
      {R"("special":null,"price":"10")", false, 1}, {R"("price":"10")", false, 1},
      {R"("special":"","price":"10")", false, 1},   {R"("special":"8","price":"ten")", false, 1},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    const HomeData p = product(c.fields);
    EXPECT_EQ(p.hasSpecialPrice(), c.special) << c.fields;
    EXPECT_EQ(p.hasSpecialPrice(), c.special) << c.fields;
    ASSERT_EQ(console.lines().size(), 2 * c.lines) << c.fields;  // once per call
    for (const auto& line : console.lines())
      EXPECT_EQ(line.rfind("Here is exception at hasSpecialPrice ", 0), 0u);
  }
}

TEST(HomeData, ImageAddress) {
  // A bare web address is trimmed and keeps its letter case. Otherwise the src of the first real
  // img tag is taken, quoted or not; imgx does not count as img.
  const struct {
    const char* image;
    const char* address;
  } cases[] = {
      {"", ""},
      {"  HTTPS://Shop.example/A.jpg \n", "HTTPS://Shop.example/A.jpg"},
      {"http://shop.example/a.jpg", "http://shop.example/a.jpg"},
      {R"(<img src="https://s.example/d.jpg" alt="">)", "https://s.example/d.jpg"},
      {R"(<p><IMG class='x' SRC = 'https://s.example/s.jpg'></p>)", "https://s.example/s.jpg"},
      {R"(<img width=300 src=https://s.example/n.jpg>)", "https://s.example/n.jpg"},
      {R"(<img src="a.jpg" data-src="b.jpg">)", "b.jpg"},  // the last src inside the tag
      {R"(<img src="">)", ""},
      {R"(<imgx src="a.jpg"><img alt="y" src="c.jpg">)", "c.jpg"},
      {R"(<div>no picture</div>)", ""},
      {"<img\u00a0src=\"u.jpg\">", "u.jpg"},
  };
  for (const auto& c : cases) {
    HomeData p;
    // Set directly, so the markup needs no JSON escaping.
    p.image = c.image;
    EXPECT_EQ(p.extractHtml(), c.address) << c.image;
  }
  EXPECT_EQ(HomeData{}.extractHtml(), "");
}

}  // namespace
}  // namespace till::test
