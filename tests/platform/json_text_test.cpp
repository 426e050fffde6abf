#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace till {
namespace {

using Json = nlohmann::ordered_json;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJsonText, KeepsKeyOrderAndNumberKinds) {
  const Json j = parseJsonText(R"({"b":1,"a":2.0,"c":-3,"d":"x"})");
  ASSERT_TRUE(j.is_object());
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
    EXPECT_NE(std::string(e.what()).find("deeper than 512"), std::string::npos) << e.what();
  }
  // Far too deep for any recursive reader: refused before parsing.
  EXPECT_THROW(parseJsonText(std::string(1'000'000, '[')), JsonTextError);
  EXPECT_THROW(parseJsonText("{\"a\":" + nested(600) + "}"), JsonTextError);
}

TEST(ParseJsonText, ReportsBadTextsWithoutQuotingThem) {
  const char* bad[] = {"", "{", "tru", "{\"a\":1,}", "[1 2]", "1e400", "\"\xff\"", "{\"k\":\"secret-token"};
  for (const char* text : bad) {
    try {
      parseJsonText(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const JsonTextError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("Invalid JSON text: ", 0), 0u) << what;
      EXPECT_EQ(what.find("secret"), std::string::npos) << what;
      EXPECT_EQ(what.find("tru'"), std::string::npos) << what;
    }
  }
}

TEST(ToJsonText, MatchesTheLibraryWriterOnStringsAndIntegers) {
  const Json j = parseJsonText(
      R"({"t":"a\"b\\c\n\t\r\b\f\u0001\u001f\u007f é ₹ 😀","n":[0,-1,18446744073709551615,-9223372036854775808],)"
      R"("e":{},"l":[],"z":null,"b":[true,false],"r":[2.0,0.5,1e-7,1e300]})");
  EXPECT_EQ(toJsonText(j), j.dump());
}

TEST(ToJsonText, WritesRealsInTheSystemNumberForm) {
  Json j = Json::array({2.0, 1.2381497353139132e15, -0.0, std::nan(""), HUGE_VAL});
  EXPECT_EQ(toJsonText(j), "[2.0,1.2381497353139132e+15,-0.0,null,null]");
}

TEST(ToJsonText, ReplacesInvalidUtf8InsteadOfFailing) {
  Json j = std::string("ok\xff\xc3");
  EXPECT_EQ(toJsonText(j), "\"ok\xef\xbf\xbd\xef\xbf\xbd\"");
  EXPECT_EQ(toJsonText(Json(std::string("\xed\xa0\x80"))),
            Json(std::string("\xed\xa0\x80")).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace
}  // namespace till
