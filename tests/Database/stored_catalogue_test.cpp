#include "Database/stored_catalogue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// The general road's records of a list text: its tree, then each element.
std::vector<HomeData> generalRoad(const std::string& text) {
  std::vector<HomeData> out;
  for (const Json& e : parseJsonText(text)) out.push_back(HomeData::fromJson(e));
  return out;
}

std::string products(int count, const std::string& middle) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += i == count / 2 ? middle
                           : R"({"product_id":)" + std::to_string(i) + R"(,"title":"Tea )" +
                                 std::to_string(i) + R"(","sku":"T-)" + std::to_string(i) +
                                 R"(","categories":[)" + std::to_string(i % 5) + "]}";
  }
  return text + "]";
}

// A catalogue text is read in one pass into places, search texts and categories: each product
// reads back as the general road has it, with its own search texts and categories, in every
// part of a long list, whatever its strings hold and whichever -0 its numbers are.
TEST(StoredCatalogue, ATextIsReadOnItsOwnRoadWhateverItsStringsAndNumbersHold) {
  const int count = static_cast<int>(2 * kHomeListPart + 7);
  const struct {
    const char* name;
    std::string middle;
  } cases[] = {
      {"its twin", R"({"product_id":-5,"title":"Cable 20 m","categories":[9]})"},
      {"\"-0\" in a title, a SKU and a description",
       R"({"product_id":-5,"title":"Cable 2-0 m","sku":"C-0","price_html":"-0, -0]","categories":[9]})"},
      {"a real -0 price, -0.0 and -0e1",
       R"({"product_id":-5,"price":-0,"special":-0.0,"weight":-0e1,"tax":-0,"categories":[-0,9]})"},
      {"one category repeated", R"({"product_id":-5,"categories":[9,9,9,1,9,1,9,9,9,9,9,9,9,9,9,9,9,9,9]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = products(count, c.middle);
    const auto catalogue = StoredCatalogue::ofText(std::make_shared<const QuarnValue>(text));
    ASSERT_TRUE(catalogue) << "the text left its road";
    const std::vector<HomeData> expected = generalRoad(text);
    ASSERT_EQ(catalogue->size(), expected.size());
    EXPECT_EQ(catalogue->products(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const ProductSearchText want = productSearchText(expected[i]);
      const ProductSearchView got = catalogue->index().texts(i);
      ASSERT_EQ(got.title, want.title) << i;
      ASSERT_EQ(got.sku, want.sku) << i;
      ASSERT_EQ(got.id, want.id) << i;
      for (std::int64_t category = -1; category <= 9; ++category) {
        const auto& ids = expected[i].categories;
        const bool held = ids && std::find(ids->begin(), ids->end(), category) != ids->end();
        ASSERT_EQ(catalogue->categories().holds(i, category), held) << i << " " << category;
      }
    }
  }
  // A text the reader is not sure of is not a catalogue of its own.
  EXPECT_FALSE(StoredCatalogue::ofText(std::make_shared<const QuarnValue>(products(10, R"({"sku":5})"))));
}

}  // namespace
}  // namespace till
