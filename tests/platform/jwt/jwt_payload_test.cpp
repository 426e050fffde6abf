/*
 * Checks that decodePayload takes the middle of exactly three dot-separated segments, decodes it
 * from base64url and parses it as a JSON object. Whatever fails on the way, the caller sees one
 * error type, JwtFormatError, whose message must not repeat the token.
 */
#include "platform/jwt/jwt_payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/test_env.h"

using namespace till::jwt;

namespace {

// The last segment is a plain word and no signature of the others; decodePayload reads the claims
// without checking it.
std::string token(const std::string& claims) {
  return till::test::base64Url(R"({"alg":"HS256"})") + "." + till::test::base64Url(claims) + ".sig";
}

TEST(JwtPayload, ReadsTheClaimsOfTheMiddleSegment) {
  auto claims = decodePayload(token(R"({"id":12,"username":"anna","full_name":"Änna Ü"})"));
  EXPECT_EQ(claims["id"], 12);
  EXPECT_EQ(claims["full_name"], "Änna Ü");
  // Keys keep their order, so a record written back out reads the same.
  EXPECT_EQ(claims.begin().key(), "id");
}

TEST(JwtPayload, Base64UrlUsesItsOwnAlphabetAndOptionalPadding) {
  // 0xFB 0xFF encodes to "-_8" in base64url ("+/8" in plain base64).
  EXPECT_EQ(base64UrlDecode("-_8"), std::string("\xFB\xFF"));
  EXPECT_EQ(base64UrlDecode("-_8="), std::string("\xFB\xFF"));
  EXPECT_EQ(base64UrlDecode(""), "");
  EXPECT_THROW(base64UrlDecode("+/8"), JwtFormatError);
  EXPECT_THROW(base64UrlDecode("abcde"), JwtFormatError);  // a length no encoder gives
}

TEST(JwtPayload, RefusesWhatIsNoTokenWithJsonClaims) {
  struct Case {
    const char* what;
    std::string token;
  };
  // The segments around the bad part are in order, so each case fails for the reason it names.
  // Valid JSON is not enough: a list or a text holds no claims.
  const Case cases[] = {
      {"two segments", till::test::base64Url("{}") + "." + till::test::base64Url(R"({"id":1})")},
      {"four segments", token(R"({"id":1})") + ".more"},
      {"no dots", "abc"},
      {"middle not base64url", "a.b*c.d"},
      {"middle not JSON", "a." + till::test::base64Url("{id:1") + ".d"},
      {"middle a JSON array", "a." + till::test::base64Url("[1,2]") + ".d"},
      {"middle a JSON text", "a." + till::test::base64Url("\"x\"") + ".d"},
      {"empty middle", "a..d"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(decodePayload(c.token), JwtFormatError) << c.what;
  }
}

TEST(JwtPayload, MessagesNeverQuoteTheToken) {
  // Cut off after the colon, so parsing fails just after the claim's name was read.
  std::string secret = "a." + till::test::base64Url("{\"secret-claim\":") + ".d";
  try {
    decodePayload(secret);
    FAIL();
  } catch (const JwtFormatError& e) {
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
  }
}

}  // namespace
