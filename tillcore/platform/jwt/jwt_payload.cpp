/*
 * Extracts the claims from a dot-separated token by decoding the middle of exactly three segments
 * from base64url and parsing the bytes as a JSON object. The outer two segments are located but
 * not decoded.
 */
#include "platform/jwt/jwt_payload.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/json_text.h"

namespace till::jwt {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::string base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Two leftover characters give one byte and three give two, but a single one carries 6 bits, too
  // few for a byte.
  if (text.size() % 4 == 1) throw JwtFormatError("The token's claims are not base64url.");
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = sextet(c);
    if (v < 0) throw JwtFormatError("The token's claims are not base64url.");
    // The low `count` bits are those not yet written. For "TWE", 19 and 22 make 12 bits: 77 ('M')
    // goes out and 4 stay; adding 4 makes 10, so 97 ('a') goes out. Bits already written remain
    // above and are masked off.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

nlohmann::ordered_json decodePayload(std::string_view token) {
  std::size_t first = token.find('.');
  if (first == std::string_view::npos) throw JwtFormatError("The token does not have three segments.");
  std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    throw JwtFormatError("The token does not have three segments.");
  }
  // In "aa.bbb.c" the dots are at 2 and 6, so this takes 3 characters from 3.
  std::string claimsText = base64UrlDecode(token.substr(first + 1, second - first - 1));
  nlohmann::ordered_json claims;
  try {
    claims = parseJsonText(claimsText);
  } catch (const JsonTextError&) {
    throw JwtFormatError("The token's claims are not JSON.");
  }
  if (!claims.is_object()) throw JwtFormatError("The token's claims are not a JSON object.");
  return claims;
}

}  // namespace till::jwt
