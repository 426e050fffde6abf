// The reader's rules on kinds, shown on one small record of each field kind.
#include "Models/home_model/home_model.h"
#include "Models/order_model/order_model.h"
#include "model_test_support.h"

namespace till::test {
namespace {

// TaxLines serves as the sample because it has an integer, a text and a boolean field, so one row
// can exercise all three.
TEST(RecordKinds, MissingNullRightAndWrongKinds) {
  struct Case {
    const char* input;
    std::optional<std::int64_t> id;
    std::optional<std::string> code;
    std::optional<bool> compound;
    const char* failsAt;  // nullptr: reads
  };
  // Integers drop their fraction towards zero: 12.9 gives 12 and -12.9 gives -12. Both ends of the
  // 64-bit range still read exactly, and one step above the top fails. An empty text is a value of
  // its own, distinct from null.
  const Case cases[] = {
      {R"({})", {}, {}, {}, nullptr},
      {R"({"id":null,"code":null,"compound":null})", {}, {}, {}, nullptr},
      {R"({"id":7,"code":"VAT","compound":true})", 7, "VAT", true, nullptr},
      {R"({"id":12.9,"code":"","compound":false})", 12, "", false, nullptr},
      {R"({"id":-12.9})", -12, {}, {}, nullptr},
      {R"({"id":9223372036854775807})", INT64_MAX, {}, {}, nullptr},
      {R"({"id":-9223372036854775808})", INT64_MIN, {}, {}, nullptr},
      // Never the library's silent conversions: true is no 1, "7" is no 7, 5 is no text.
      {R"({"id":true})", {}, {}, {}, ".id"},
      {R"({"id":"7"})", {}, {}, {}, ".id"},
      {R"({"id":[7]})", {}, {}, {}, ".id"},
      {R"({"code":5})", {}, {}, {}, ".code"},
      {R"({"code":{"a":"b"}})", {}, {}, {}, ".code"},
      {R"({"compound":1})", {}, {}, {}, ".compound"},
      {R"({"compound":"true"})", {}, {}, {}, ".compound"},
      // Beyond 64 bits an integer field fails rather than wrapping or saturating.
      {R"({"id":9223372036854775808})", {}, {}, {}, ".id"},
      {R"({"id":1e19})", {}, {}, {}, ".id"},
      {R"({"id":-9.3e18})", {}, {}, {}, ".id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.failsAt) {
      try {
        (void)TaxLines::fromJson(json(c.input));
        ADD_FAILURE() << "read";
      } catch (const DecodingError& e) {
        // The record's name and the path inside it are kept apart; the message joins them.
        EXPECT_EQ(e.record(), "TaxLines");
        EXPECT_EQ(e.path(), c.failsAt);
      }
      // A refused row has no record to compare, so the field checks below are for readable rows.
      continue;
    }
    const TaxLines t = TaxLines::fromJson(json(c.input));
    EXPECT_EQ(t.id, c.id);
    EXPECT_EQ(t.code, c.code);
    EXPECT_EQ(t.compound, c.compound);
  }
}

TEST(RecordKinds, RealsTakeAnyNumberAndWriteAFractionPart) {
  EXPECT_EQ(HomeData::fromJson(json(R"({"tax":2})")).tax, 2.0);
  // A real field does not remember how the number was written: 2 comes back as 2.0. This differs
  // from HomeData's price, which keeps 24 as 24.
  EXPECT_EQ(toJsonText(HomeData::fromJson(json(R"({"tax":2})")).toJson()["tax"]), "2.0");
  EXPECT_THROW(HomeData::fromJson(json(R"({"tax":"2"})")), DecodingError);
  EXPECT_THROW(HomeData::fromJson(json(R"({"tax":false})")), DecodingError);
}

TEST(RecordKinds, ARecordMustBeAnObject) {
  for (const char* input : {"[]", "null", "\"x\"", "3"}) {
    try {
      (void)TaxLines::fromJson(json(input));
      ADD_FAILURE() << input;
    } catch (const DecodingError& e) {
      // The path is empty because the fault lies with the record itself, not with a field inside
      // it.
      EXPECT_EQ(e.path(), "");
      EXPECT_NE(std::string(e.what()).find("TaxLines: expected an object"), std::string::npos) << e.what();
    }
  }
}

TEST(RecordKinds, TheErrorNamesThePathButNotTheValue) {
  try {
    (void)OrdersData::fromJson(
        json(R"({"products":[{"product_name":"ok"},{"product_name":{"secret":"tok"}}]})"));
    FAIL();
  } catch (const DecodingError& e) {
    // The message gives the kind found, "an object", and the index counted from zero. Neither the
    // inner key nor its value appears, so an error can be logged without showing the data.
    EXPECT_STREQ(
        e.what(),
        "Type error reading OrdersData.products[1].product_name: expected text or null, got an object");
    EXPECT_EQ(std::string(e.what()).find("tok"), std::string::npos);
  }
}

}  // namespace
}  // namespace till::test
