/*
 * Holds the JSON reader, writer and list splitters against fixed texts and against nlohmann's own
 * parser and dump(). The reader must build the library's tree, member order included, but refuses
 * nesting past 512 levels and trees past a size bound. The writer must give the library's text,
 * and replaces bad UTF-8 instead of throwing. Two splitters return an array's elements as unparsed
 * pieces: jsonArrayElements stops at the closing bracket, while jsonListElementTexts gives nothing
 * at all unless the whole text is one list. The tests share no state.
 */
#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// nested(3) is "[[[]]]": valid JSON at exactly the depth asked for.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJsonText, KeepsKeyOrderAndNumberKinds) {
  const Json j = parseJsonText(R"({"b":1,"a":2.0,"c":-3,"d":"x"})");
  ASSERT_TRUE(j.is_object());
  // "b" comes first in the text but last in the alphabet, so a tree that sorts its keys would fail
  // here.
  EXPECT_EQ(j.begin().key(), "b");
  EXPECT_TRUE(j["a"].is_number_float());
  EXPECT_TRUE(j["c"].is_number_integer());
  EXPECT_EQ(toJsonText(j), R"({"b":1,"a":2.0,"c":-3,"d":"x"})");
}

TEST(ParseJsonText, RefusesNestingDeeperThan512Levels) {
  EXPECT_NO_THROW(parseJsonText(nested(512)));
  EXPECT_NO_THROW(parseJsonText("[\"" + std::string(2000, '[') + "\"]"));  // brackets in a text
  try {
    parseJsonText(nested(513));
    FAIL() << "no error";
  } catch (const JsonTextError& e) {
    // Checks the reason too, so that an ordinary syntax error cannot pass for the depth limit.
    EXPECT_NE(std::string(e.what()).find("deeper than 512"), std::string::npos) << e.what();
  }
  // Far too deep for any recursive reader: refused before parsing.
  EXPECT_THROW(parseJsonText(std::string(1'000'000, '[')), JsonTextError);
  // Objects count as levels like arrays do, and the limit holds for brackets that do not start the
  // text: this is 601 levels.
  EXPECT_THROW(parseJsonText("{\"a\":" + nested(600) + "}"), JsonTextError);
}

TEST(ParseJsonText, ReportsBadTextsWithoutQuotingThem) {
  // Besides broken syntax there is a number too large for a double, a byte that is not UTF-8, and
  // a text cut off inside a value that must not reach the message.
  const char* bad[] = {"", "{", "tru", "{\"a\":1,}", "[1 2]", "1e400", "\"\xff\"", "{\"k\":\"secret-token"};
  for (const char* text : bad) {
    try {
      parseJsonText(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const JsonTextError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("Invalid JSON text: ", 0), 0u) << what;
      EXPECT_EQ(what.find("secret"), std::string::npos) << what;
      // The library's own messages quote the last token read between single quotes. Such a
      // remainder would show that its wording was passed on.
      EXPECT_EQ(what.find("tru'"), std::string::npos) << what;
    }
  }
}

// Members of one object: "k0":0,"k1":1,... (keys repeat from `distinct` on).
std::string members(std::size_t count, std::size_t distinct) {
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    // members(5, 3) gives k0, k1, k2, k0, k1 with the values 0 to 4. The modulus needs `distinct`
    // above zero.
    out += "\"k" + std::to_string(i % distinct) + "\":" + std::to_string(i);
  }
  return out + "}";
}

TEST(ParseJsonText, GivesTheLibraryParsersTreeMemberOrderAndRepeatedKeysIncluded) {
  // In members(5000, 3000) the key k0 comes with 0 and again with 3000: it must keep the first
  // place and end with 3000, while k2999 occurs once.
  const std::string cases[] = {
      R"({"a":1,"b":2,"a":3})",                          // first place, last value
      R"({"a":{"x":1},"b":0,"a":[2,{"y":null}]})",       // a repeated key's container replaced
      R"({"k":[{"k":1,"k":{"k":2}},{}],"k":{"k":[]}})",  // nested objects each keep their own keys
      R"({"":"","\u0041":1,"A":2,"long key of more than fifteen bytes":"and a long text value"})",
      R"([0,-1,18446744073709551615,-9223372036854775808,2.0,1e-7,true,false,null,"",[],{}])",
      "7",
      members(40, 40),      // past the members a key is looked up among by scanning
      members(5000, 3000),  // repeated keys after the table of keys took over
  };
  // The trace is cut to 60 characters, or a failure in the generated objects would print thousands
  // of members.
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    const Json ours = parseJsonText(text);
    const Json library = Json::parse(text);
    EXPECT_EQ(ours, library);
    EXPECT_EQ(toJsonText(ours), toJsonText(library));  // the same order everywhere
  }
}

TEST(ParseJsonText, RefusesATreePastItsBoundBeforeTakingTheMemory) {
  // A few bytes of text each that decode to many: what a bound on the text alone lets in.
  struct Case {
    const char* element;
    std::size_t bytesEach;  // at the least, in the tree
  };
  const Case cases[] = {{"0,", 16}, {"[],", 48}, {"{},", 48}, {"\"\",", 48}};
  constexpr std::size_t kBound = 4 * 1024 * 1024;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.element);
    std::string text = "[";
    // One element more than fills the bound: 4,194,304 / 16 + 1 = 262,145 for numbers and 87,382
    // at 48 bytes. The texts themselves stay far below 4 MB, so only counting the tree can refuse
    // them.
    const std::size_t count = kBound / k.bytesEach + 1;
    for (std::size_t i = 0; i < count; ++i) text += k.element;
    // Each element brings its own comma, so a last 0 is needed to make the list valid. That is why
    // the size checked below is count + 1.
    text += "0]";
    try {
      parseJsonText(text, kBound);
      ADD_FAILURE() << "a tree past its bound was decoded";
    } catch (const JsonTooLargeError& e) {
      EXPECT_STREQ(e.what(), "JSON text whose decoded form passes 4 MB");
    }
    EXPECT_EQ(parseJsonText(text, 8 * kBound).size(), count + 1) << "within a larger bound it decodes";
  }
  // Members of an object count towards the bound as well, not only elements of a list.
  EXPECT_THROW(parseJsonText(members(100'000, 100'000), kBound), JsonTextError);
  EXPECT_EQ(parseJsonText(R"({"a":[1,2,3]})", 1024).at("a").size(), 3u);
}

TEST(ToJsonText, MatchesTheLibraryWriterOnStringsAndIntegers) {
  const Json j = parseJsonText(
      R"({"t":"a\"b\\c\n\t\r\b\f\u0001\u001f\u007f é ₹ 😀","n":[0,-1,18446744073709551615,-9223372036854775808],)"
      R"("e":{},"l":[],"z":null,"b":[true,false],"r":[2.0,0.5,1e-7,1e300]})");
  EXPECT_EQ(toJsonText(j), j.dump());
}

TEST(ToJsonText, WritesRealsInTheSystemNumberForm) {
  // JSON has no way to write NaN or infinity, so both become null. Negative zero keeps its sign,
  // and a whole real keeps ".0", which lets it be read back as a real.
  Json j = Json::array({2.0, 1.2381497353139132e15, -0.0, std::nan(""), HUGE_VAL});
  EXPECT_EQ(toJsonText(j), "[2.0,1.2381497353139132e+15,-0.0,null,null]");
}

TEST(ToJsonText, ReplacesInvalidUtf8InsteadOfFailing) {
  // Two separate faults, a byte that UTF-8 never uses and a lead byte with nothing after it. Each
  // becomes one U+FFFD, the bytes EF BF BD.
  Json j = std::string("ok\xff\xc3");
  EXPECT_EQ(toJsonText(j), "\"ok\xef\xbf\xbd\xef\xbf\xbd\"");
  // A surrogate written as three bytes. How many replacement marks it earns is taken from the
  // library instead of being fixed here.
  EXPECT_EQ(toJsonText(Json(std::string("\xed\xa0\x80"))),
            Json(std::string("\xed\xa0\x80")).dump(-1, ' ', false, Json::error_handler_t::replace));
}

TEST(JsonTextForm, GivesEachKindItsTextForm) {
  // A text at the top loses its quotes, but one inside a list or object keeps them. The smallest
  // integer is written as a subtraction because its digits alone do not fit a signed literal.
  const std::pair<Json, const char*> cases[] = {
      {Json("a \"b\""), "a \"b\""},
      {Json(""), ""},
      {Json(true), "true"},
      {Json(-9223372036854775807LL - 1), "-9223372036854775808"},
      {Json(18446744073709551615ULL), "18446744073709551615"},
      {Json(25.0), "25.0"},
      {Json(0.1), "0.1"},
      {Json(), "null"},
      {parseJsonText(R"([1,"x",{"a":2.0}])"), R"([1,"x",{"a":2.0}])"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(jsonTextForm(value), text) << value.dump();
}

TEST(JsonArrayElements, GivesEachElementAsWrittenWithoutTheBlanksAroundIt) {
  using Views = std::vector<std::string_view>;
  struct Case {
    const char* text;
    Views elements;
  };
  const Case cases[] = {
      {"[]", {}},
      {" [ \n ] ", {}},
      {"[1]", {"1"}},
      {"[ {\"a\":1} ,\"x\",\n\t[2, 3] ,null]", {R"({"a":1})", R"("x")", "[2, 3]", "null"}},
      // Brackets, commas and escaped quotes inside texts do not split or nest.
      {R"(["a,b","]","[{","q\"]\\",{"k":"}"}])",
       {R"("a,b")", R"("]")", R"("[{")", R"("q\"]\\")", R"({"k":"}"})"}},
      {R"([[[1,[2]],{"a":[3,{"b":4}]}],5])", {R"([[1,[2]],{"a":[3,{"b":4}]}])", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(jsonArrayElements(c.text), c.elements);
  }
}

TEST(JsonArrayElements, StopsAtTheArraysEnd) {
  const std::string text = "[1,2] trailing,3]";
  const auto elements = jsonArrayElements(text);
  ASSERT_EQ(elements, (std::vector<std::string_view>{"1", "2"}));
  // Index 3 of "[1,2]" is the 2. The source text must therefore outlive the views, which is why it
  // has a name here and is not a temporary.
  EXPECT_EQ(elements[1].data(), text.data() + 3);  // a view into the text, not a copy
}

// The strict split: a text shaped otherwise than one list of comma-split values gives nothing.
TEST(ParseJsonText, AJsonTextIsOneValueAndBlanksNothingAfterIt) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes. As plain C strings the texts would end at the first one,
  // and {"id":17} would be accepted.
  for (const std::string& text : {"{\"id\":17}\0"s, "{\"id\":17}\0{\"id\":18}"s, "[1,2]\0 "s, "17\0"s, "\0"s,
                                  "{\"id\":17} x"s, "[1,2]]"s, "{\"a\":\"x\0y\"}"s, "[1\0,2]"s}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_THROW(parseJsonText(text), JsonTextError);
  }
  EXPECT_EQ(parseJsonText(" {\"id\":17} \r\n\t"), (nlohmann::ordered_json{{"id", 17}}));
  const std::string nulAfterList = "[{\"a\":1}]\0"s;
  EXPECT_FALSE(forEachJsonListElement(nulAfterList, 4, [](std::string_view, std::size_t) {}));
}

TEST(JsonListElementTexts, SplitsOnlyAListShapedText) {
  using Views = std::vector<std::string_view>;
  // An empty list and no list differ: "[]" gives zero elements, a text of another shape gives
  // nullopt.
  const struct {
    std::string text;
    std::optional<Views> elements;
  } cases[] = {
      {"[]", Views{}},
      {" \n[ ] \t", Views{}},
      {R"([{"a":"],}"},[1,[2]] , "x\"]" ,3,true])",
       Views{R"({"a":"],}"})", "[1,[2]]", R"("x\"]")", "3", "true"}},
      {R"(["a\\",{"b":"\\\""}])", Views{R"("a\\")", R"({"b":"\\\""})"}},
      {"", std::nullopt},
      {"{}", std::nullopt},
      {"[1,2] x", std::nullopt},
      {"[1,2]]", std::nullopt},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1", std::nullopt},
      {R"(["a])", std::nullopt},
      {"[[[1]]]", Views{"[[1]]"}},
      {"[[[[1]]]]", std::nullopt},  // an element deeper than the two levels allowed below
      {"[[1],[[[2]]]]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(jsonListElementTexts(c.text, 2), c.elements);
  }
  // The same text with three levels allowed below the list is split, so the depth alone refused it
  // above.
  EXPECT_EQ(jsonListElementTexts("[[1],[[[2]]]]", 3), (Views{"[1]", "[[[2]]]"}));
}

}  // namespace
}  // namespace till
