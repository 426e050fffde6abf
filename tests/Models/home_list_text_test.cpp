/*
 * Holds a fast reader of the catalogue text against the general way of reading it, which parses
 * the whole text to a tree and decodes each element. The fast reader gives either the same records
 * or nothing at all, and nothing means the text is left to the general way. Helpers compare the
 * two results field by field, down to the kind of each number. Further tests cover reading single
 * elements by their place in the text, long lists, required product ids, and values decoded on
 * demand by several threads.
 */
#include "Models/home_model/home_list_text.h"

#include <functional>
#include <mutex>
#include <thread>

#include "model_test_support.h"

namespace till::test {
namespace {

// The general road the catalogue reader must agree with: the whole text as one tree, then
// each element as a record.
std::vector<HomeData> generalRoad(const std::string& text) {
  // Where the fast reader has answered, a throw from here fails the test: it would mean that a
  // text was accepted which the general way refuses.
  const Json list = parseJsonText(text);
  if (!list.is_array()) throw std::runtime_error("not a list");
  std::vector<HomeData> out;
  for (const Json& e : list) {
    if (!e.is_object()) throw std::runtime_error("not an object");
    out.push_back(HomeData::fromJson(e));
  }
  return out;
}

// The tree with the kind of every number: the library holds an unsigned integer, a signed one
// and a real apart, and a real 25.0 must not come back as the integer 25.
std::string kinds(const Json& j) {
  // The letter in front keeps apart numbers that may print alike. The integer -0 gives "i0" and 0
  // gives "u0", while 25 gives "u25" and 25.0 gives "f25.0".
  switch (j.type()) {
    case Json::value_t::number_unsigned:
      return "u" + j.dump();
    case Json::value_t::number_integer:
      return "i" + j.dump();
    case Json::value_t::number_float:
      return "f" + j.dump();
    case Json::value_t::array: {
      std::string out = "[";
      // The comma after the last element stays, so [1,2.5] gives "[u1,f2.5,]". The result is meant
      // for comparing and is not JSON.
      for (const Json& e : j) out += kinds(e) + ",";
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      // The key is dumped as a JSON text, with quotes and escapes, so that a key holding a colon
      // or a comma cannot look like structure.
      for (const auto& [k, v] : j.items()) out += Json(k).dump() + ":" + kinds(v) + ",";
      return out + "}";
    }
    default:
      // Null, booleans and texts need no mark: a text is dumped with its quotes, so "null" and
      // null differ already.
      return j.dump();
  }
}

// Every question a caller can ask a value, asked of both; a copy answers like the original.
void expectSameValue(const JsonValue& fast, const JsonValue& general, const char* field) {
  // Puts the field's name into each failure message below, since this function runs for many
  // fields and records.
  SCOPED_TRACE(field);
  EXPECT_EQ(fast.isNull(), general.isNull());
  EXPECT_EQ(fast.isBool(), general.isBool());
  EXPECT_EQ(fast.isNumber(), general.isNumber());
  EXPECT_EQ(fast.isString(), general.isString());
  EXPECT_EQ(fast.isArray(), general.isArray());
  EXPECT_EQ(fast.isObject(), general.isObject());
  EXPECT_EQ(fast.asNumber(), general.asNumber());
  // The pointer is tested before it is followed. "-" stands for no text, and a value whose text
  // really is "-" is still told apart by the isString() comparison above.
  EXPECT_EQ(fast.asString() ? *fast.asString() : "-", general.asString() ? *general.asString() : "-");
  const JsonValue copy = fast;
  EXPECT_EQ(copy.textForm(), general.textForm());
  EXPECT_EQ(fast.textForm(), general.textForm());
  // Equality alone is too weak here, because the library holds 25 and 25.0 to be equal.
  EXPECT_EQ(kinds(fast.json()), kinds(general.json()));
  EXPECT_TRUE(fast == general);
  EXPECT_TRUE(copy == fast);
}

void expectSameRecords(const std::vector<HomeData>& fast, const std::vector<HomeData>& general) {
  // A fatal failure leaves this function but not the test that called it. It is needed here
  // because the loop indexes both lists by the size of the first.
  ASSERT_EQ(fast.size(), general.size());
  for (std::size_t i = 0; i < fast.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const HomeData& f = fast[i];
    const HomeData& g = general[i];
    EXPECT_TRUE(f == g);
    EXPECT_EQ(toJsonText(f.toJson()), toJsonText(g.toJson()));
    EXPECT_EQ(kinds(f.toJson()), kinds(g.toJson()));
    // Walks the fields that hold free JSON through pointers to members. The first entry spells out
    // std::pair because the list's type is deduced from it; the plain braces after it are then
    // converted to that type.
    for (auto [name, member] : {std::pair{"price", &HomeData::price},
                                {"special", &HomeData::special},
                                {"weight", &HomeData::weight},
                                {"length", &HomeData::length},
                                {"width", &HomeData::width},
                                {"height", &HomeData::height},
                                {"variations", &HomeData::variations},
                                {"options", &HomeData::options}})
      expectSameValue(f.*member, g.*member, name);
  }
}

// nested(3) gives "[[[]]]".
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(HomeListText, GivesTheRecordsOfTheGeneralReaderOrLeavesTheTextToIt) {
  enum Road { fast, general };
  // The rows come in two groups, texts the fast reader must answer and texts it must leave. Some
  // sit on either side of a limit: lists 400 deep are answered and 600 deep are left.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through a real would
  // show. 18446744073709551616 is one more than 64 unsigned bits can hold and therefore becomes a
  // real.
  const struct {
    const char* name;
    // A std::string and not a C string, because one row carries a NUL byte that has to count
    // towards the length.
    std::string text;
    Road road;  // general: the fast reader answers nothing
  } cases[] = {
      {"an empty list", "[]", fast},
      {"an empty object", "[{}]", fast},
      {"numbers as text and as numbers",
       R"([{"product_id":15,"price":"12.50","special":10,"weight":"2.5","length":0,"width":-3,)"
       R"("height":1.5e3,"quantity":3,"originalTax":2,"tax":0.64,"categories":[1,-2,3.9]},)"
       R"({"price":12.5,"special":"","weight":"","quantity":-4}])",
       fast},
      {"integers beyond 2^53 and at the int64 edges",
       R"([{"product_id":9007199254740993,"quantity":-9223372036854775808,"price":9223372036854775807,)"
       R"("special":18446744073709551615,"tax":18446744073709551615,"originalTax":9007199254740993}])",
       fast},
      {"reals: -0.0, 25.0, 1e-400, 1e308, -0e0, a product id cut toward zero",
       R"([{"price":-0.0,"special":0,"weight":25.0,"length":1e-400,"width":1e308,"height":-1.25E-2,)"
       R"("tax":-0.0,"originalTax":-0e0,"product_id":-25.9,"quantity":1e18,"sku":"a-01"}])",
       fast},
      // The library keeps -0 as a signed integer and 0 as an unsigned one; "-0" in a text is text.
      {"the integer -0 (the library keeps it signed)",
       R"([{"price":-0,"special":0,"tax":-0,"quantity":-0,"product_id":-0,"categories":[-0,0]}])", fast},
      {"the integer -0 nested", R"([{"variations":[1,-0,{"a":-0}],"options":{"x":-0, "y":0}}])", fast},
      {"-0.0 and -0e1 are reals", R"([{"price":-0.0,"special":-0e1,"weight":-0E-0,"tax":-0.0}])", fast},
      {"\"-0\" inside a title, a SKU, a description",
       R"([{"title":"Cable 2-0 m","sku":"X-0","price_html":"<b>-0</b> -0,-0]-0}","slug":"a-0\t"},)"
       R"({"image":"-0","options":{"note":"-0 "}}])",
       fast},
      {"null for every field",
       R"([{"success":null,"session_id":null,"product_id":null,"sku":null,"slug":null,"title":null,)"
       R"("price":null,"price_html":null,"special":null,"stock":null,"weight":null,"length":null,)"
       R"("width":null,"height":null,"image":null,"categories":null,"originalTax":null,"tax":null,)"
       R"("tax_label":null,"variations":null,"type":null,"weight_unit":null,"dimension_unit":null,)"
       R"("quantity":null,"options":null}])",
       fast},
      {"keys in another order, unknown keys, keys of no field",
       R"([{"options":{"a":1},"zzz":[1,{"x":null}],"title":"T","success":true,"Title":"no"}])", fast},
      {"a repeated key: the last value counts",
       R"([{"sku":"a","title":"x","sku":"b","price":1,"price":"2"}])", fast},
      {"a repeated key whose first value is refused", R"([{"sku":5,"sku":"b"}])", general},
      {"escapes and non-ASCII",
       "[{\"title\":\"Caf\\u00e9 \\\"x\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u0001 \\u0000\",\"slug\":\"Äöü ΣΑΣ "
       "中\","
       "\"sku\":\"\\ud83d\\ude00\",\"t\\u0069tle\":\"key escaped\",\"image\":\"<img src='a'>\"}]",
       fast},
      {"nested variations",
       R"([{"variations":{"pa_size":{"options":{"s":"S"},"visible":true},"variation":[{"var_id":"1",)"
       R"("weight":0.0,"tax":1.25,"n":-7,"big":18446744073709551615,"e":1E2,"z":-0.0,"dup":1,"dup":2,)"
       R"("s":"a\"b\\c\u0007\u00e9","empty":{},"list":[],"deep":[[[null,false]]]}]},)"
       R"("options":{"pa_size":"m","qty":[1,2.5]},"price":[1,2]}])",
       fast},
      {"white space around everything", " [ {\n \"sku\" : \"a\" ,\r\n\t\"price\" : [ 1 , { } ] } ] \n", fast},
      {"lists 400 deep", "[{\"variations\":" + nested(400) + "}]", fast},
      {"brackets and an escaped quote inside texts",
       R"([{"title":"a]\"},{[","sku":"\\"},{"slug":"}"},{"options":["]",{"k":"["}]}])", fast},
      // Texts and values the general reader refuses (or has to decide on).
      {"an empty text", "", general},
      {"not a list", R"({"sku":"a"})", general},
      {"a scalar", "5", general},
      {"an element that is not an object", R"([{},5])", general},
      {"trailing garbage", "[] x", general},
      {"a bracket too many", "[{}]]", general},
      {"a byte order mark", "\xEF\xBB\xBF[]", general},
      {"a NUL byte after the list", std::string("[]\0", 3), general},
      {"invalid UTF-8", "[{\"title\":\"a\xFF\"}]", general},
      {"an unescaped control character", "[{\"title\":\"a\x01\"}]", general},
      {"a lone high surrogate", R"([{"title":"\ud800"}])", general},
      {"a lone low surrogate", R"([{"title":"\udc00"}])", general},
      {"a real beyond a double", R"([{"price":1e400}])", general},
      {"integers beyond 64 bits (reals to the library)",
       R"([{"price":18446744073709551616,"special":-9223372036854775809,"product_id":18446744073709551616e-10}])",
       fast},
      {"a product id beyond int64", R"([{"product_id":9223372036854775808}])", general},
      {"a real product id beyond int64", R"([{"product_id":1e19}])", general},
      {"text where a number goes", R"([{"product_id":"88"}])", general},
      {"a number where text goes", R"([{"title":5}])", general},
      {"text where a boolean goes", R"([{"success":"true"}])", general},
      {"a number where a real goes as text", R"([{"tax":"0.64"}])", general},
      {"a category list with null", R"([{"categories":[1,null]}])", general},
      {"categories not a list", R"([{"categories":"1"}])", general},
      {"lists 600 deep", "[{\"variations\":" + nested(600) + "}]", general},
      {"an unclosed list", R"([{"sku":"a"})", general},
      {"a list that ends inside an element", R"([{"sku":"a]"})", general},
      {"a trailing comma", "[{},]", general},
      {"a comma before the first element", "[,{}]", general},
      {"two elements without a comma", "[{} {}]", general},
      {"a bracket closed by the other kind", R"([{"options":[1}]}])", general},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty optional means the reader was not sure. It does not say that the text is wrong: the
    // row with a repeated sku is left although its last value is good.
    const std::optional<std::vector<HomeData>> read = readHomeListText(c.text);
    EXPECT_EQ(read.has_value(), c.road == fast);
    // The general way is asked only after the fast one has answered, since for many of the other
    // rows it would throw.
    if (read) expectSameRecords(*read, generalRoad(c.text));
    // Visited element by element, then each read again from its place in the text (as the
    // stored catalogue reads a product it shows).
    std::vector<ListElementSpan> spans;
    // The callback may be called from several threads, so the shared list of places is guarded.
    std::mutex lock;
    // Elements may arrive in any order, so the list grows to the index at hand: if element 2 comes
    // first, it gets three slots and the first two are filled later. mayLack accepts products
    // without an id, which rows such as [{}] need.
    const bool visited =
        visitHomeListText(c.text, ProductIds::mayLack, [&](std::size_t i, ListElementSpan at, HomeData&) {
          std::lock_guard<std::mutex> held(lock);
          if (spans.size() <= i) spans.resize(i + 1);
          spans[i] = at;
        });
    EXPECT_EQ(visited, c.road == fast);
    // The places are used only when the visit succeeded; after a failed one the list may be
    // incomplete.
    if (visited) {
      std::vector<HomeData> again;
      // A place is an offset and a length within this same text. The view copies nothing, so the
      // text has to live as long as the places are used; here the table of cases keeps it.
      for (const ListElementSpan& at : spans)
        again.push_back(readHomeListElement(std::string_view(c.text).substr(at.at, at.size)));
      expectSameRecords(again, generalRoad(c.text));
    }
  }
  // An element the fast reader leaves to the general one reads as the general one has it.
  for (const std::string element : {R"({"sku":5,"sku":"b"})", R"({"price":-0,"tax":-0})",
                                    R"({"price":1e-400})", R"({"price":18446744073709551616})"}) {
    SCOPED_TRACE(element);
    // The general way takes a list, so the lone element is wrapped in brackets, and the single
    // record is put in a list to match.
    expectSameRecords({readHomeListElement(element)}, generalRoad("[" + element + "]"));
  }
  // Two kinds of failure are kept apart. Well-formed JSON with a value of the wrong kind is a
  // DecodingError; text that is cut short, or a number too large for a double, is a JsonTextError.
  EXPECT_THROW(readHomeListElement(R"({"title":5})"), DecodingError);
  EXPECT_THROW(readHomeListElement("{"), JsonTextError);
  EXPECT_THROW(readHomeListElement(R"({"price":1e400})"), JsonTextError);
}

TEST(HomeListText, TheStoredFormIsTheWritersListAndReadsBackAsTheSameRecords) {
  const std::string source =
      R"([{"product_id":7,"title":"Caf\u00e9","price":"2.50","special":1.5,"categories":[1,2],)"
      R"("variations":{"pa_size":{"options":{"s":"S"}}},"quantity":null},{},{"sku":"x","tax":0.5}])";
  const std::vector<HomeData> records = generalRoad(source);
  // Starts as an array on purpose: a default Json is null and would stay null if there were no
  // records.
  Json list = Json::array();
  for (const HomeData& record : records) list.push_back(record.toJson());
  const std::string text = homeListText(records);
  // The direct writer must give the same characters as building the tree and encoding it, so text
  // from either can replace the other.
  EXPECT_EQ(text, toJsonText(list));
  const auto read = readHomeListText(text);
  ASSERT_TRUE(read);
  expectSameRecords(*read, records);
  EXPECT_EQ(homeListText({}), "[]");
}

// Lists long enough to be read in parts on several threads: each record lands in its place,
// and one the reader is not sure of, in any part, leaves the whole text to the general road.
TEST(HomeListText, ALongListReadInPartsKeepsItsOrderAndItsDoubts) {
  // Builds 20000 records whose titles hold an escaped quote, both closing brackets and an escaped
  // backslash. Splitting the text by brackets without following the quotes would cut inside a
  // title. The index is written into the id, the title and the variations, so a record in the
  // wrong place shows up.
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i) text += ',';
    text += R"({"product_id":)" + std::to_string(i) + R"(,"title":"p)" + std::to_string(i) +
            R"( \"]}\\","variations":{"v":[)" + std::to_string(i) + "]}}";
  }
  text += ']';
  const auto read = readHomeListText(text);
  ASSERT_TRUE(read);
  expectSameRecords(*read, generalRoad(text));
  // One record near the start, one further in and the very last, so that a doubt is noticed
  // wherever the text was divided.
  for (const std::size_t refused : {std::size_t{1}, std::size_t{12345}, std::size_t{19999}}) {
    // A fresh copy each time, so that one record at a time is doubtful.
    std::string doubtful = text;
    // The comma belongs to the searched text, so it matches the whole number 1 and not the
    // beginning of 10.
    const std::string id = R"({"product_id":)" + std::to_string(refused) + ",";
    // Puts the id in quotes: 12345 becomes "12345", text where a number is required.
    doubtful.replace(doubtful.find(id), id.size(), R"({"product_id":")" + std::to_string(refused) + R"(",)");
    EXPECT_FALSE(readHomeListText(doubtful)) << refused;
  }
}

TEST(HomeListText, AStoreProductWithoutAnIdRefusesTheWholeAnswerBeforeAnyRecordIsMade) {
  using namespace std::string_literals;
  // 349000 objects take 2 bytes each, with 348999 commas between them and two brackets around
  // them: 1047001 bytes.
  std::string empties = "[";
  for (int i = 0; i < 349000; ++i) empties += i ? ",{}" : "{}";
  empties += ']';
  const struct {
    std::string name;
    std::string text;
  } refused[] = {
      {"a megabyte of empty objects", empties},
      {"a null id among good ones", R"([{"product_id":1},{"product_id":null},{"product_id":3}])"},
      {"the last product without one", R"([{"product_id":1,"title":"a"},{"title":"b"}])"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Both ways must refuse with the same exception type, so a caller need not know which of them
    // read the answer.
    EXPECT_THROW(readHomeListText(c.text, ProductIds::required), ProductWithoutIdError);
    EXPECT_THROW(requireProductIds(parseJsonText(c.text)), ProductWithoutIdError);
  }
  // The stored copy reads as the record's reader has it: a missing key is null.
  EXPECT_EQ(readHomeListText("[{},{}]")->size(), 2u);
  // With an id present the strict mode reads the list as usual.
  EXPECT_EQ(readHomeListText(R"([{"product_id":7}])", ProductIds::required)->at(0).productId, 7);
  // A NUL byte is never the fast reader's: the general road refuses it.
  for (const std::string& text :
       {"[{\"product_id\":7}]\0"s, "[{\"product_id\":7}\0]"s, "[{\"product_id\":7}] x"s})
    EXPECT_FALSE(readHomeListText(text, ProductIds::required));
}

TEST(HomeListText, APendingListDecodesOnceForAllItsReaders) {
  const auto read = readHomeListText(R"([{"variations":{"variation":[{"var_id":"1"}]}}])");
  ASSERT_TRUE(read);
  // A reference into the list owned by read, which therefore has to outlive the threads below.
  const JsonValue& variations = (*read)[0].variations;
  // Readers on two threads at once (a value shared const); every one sees the same tree.
  std::vector<const Json*> seen(4);
  // Each thread writes to its own slot of a vector that no longer changes size, so the slots need
  // no lock. The index is captured by value because the loop goes on changing it while the threads
  // run.
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &variations.json(); });
  // Joining comes before the slots are read; without it the reads below would race with the
  // writes.
  for (std::thread& t : threads) t.join();
  // Compares addresses, not contents: equal pointers show that the tree was decoded once and
  // shared, where equal contents would also pass for separate copies.
  for (const Json* j : seen) EXPECT_EQ(j, seen[0]);
  EXPECT_EQ(seen[0]->at("variation").at(0).at("var_id"), "1");
  JsonValue assigned;
  // Assigns over an existing value, a different operation from the copy construction used in
  // expectSameValue.
  assigned = variations;
  EXPECT_EQ(assigned.textForm(), R"({"variation":[{"var_id":"1"}]})");
  assigned = JsonValue(5);  // a pending value replaced by a plain one
  EXPECT_EQ(assigned.textForm(), "5");
}

}  // namespace
}  // namespace till::test
