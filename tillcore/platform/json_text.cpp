#include "platform/json_text.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/decimal_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Counts the nesting of arrays and objects outside strings. Malformed texts are left to the
// parser; this only has to see every bracket that opens a level.
void checkDepth(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        throw JsonTextError("JSON text nested deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels (at byte " + std::to_string(i) + ")");
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

// Well-formed UTF-8 as RFC 3629 has it (no overlong forms, no surrogates, up to U+10FFFF):
// exactly what the JSON library passes through unchanged.
bool isWellFormedUtf8(std::string_view s) {
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    if (at(i + 1) < lo || at(i + 1) > hi) return false;
    for (std::size_t k = 2; k <= n; ++k)
      if (at(i + k) < 0x80 || at(i + k) > 0xBF) return false;
    i += n + 1;
  }
  return true;
}

void writeString(const std::string& s, std::string& out) {
  if (!isWellFormedUtf8(s)) {
    // Rare: let the library do its replacement of the bad bytes.
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

template <class Int>
void writeInteger(Int v, std::string& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Nesting is bounded by what was parsed (kMaxJsonDepth) or built by our own code.
void write(const Json& j, std::string& out) {
  switch (j.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += j.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      writeInteger(j.get<std::int64_t>(), out);
      break;
    case Json::value_t::number_unsigned:
      writeInteger(j.get<std::uint64_t>(), out);
      break;
    case Json::value_t::number_float: {
      const double d = j.get<double>();
      out += std::isfinite(d) ? shortestText(d) : "null";
      break;
    }
    case Json::value_t::string:
      writeString(j.get_ref<const std::string&>(), out);
      break;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& e : j.get_ref<const Json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        write(e, out);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : j.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        writeString(key, out);
        out.push_back(':');
        write(value, out);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      // Never made by the parser or by our records.
      out += "null";
      break;
  }
}

}  // namespace

nlohmann::ordered_json parseJsonText(std::string_view text) {
  checkDepth(text);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The library's message quotes the last token read; keep only the part that says where.
    std::string what = e.what();
    if (auto cut = what.find("; last read: '"); cut != std::string::npos) {
      const auto expected = what.find("'; expected ", cut);
      what.erase(cut, expected == std::string::npos ? std::string::npos : expected + 1 - cut);
    }
    if (auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      what.erase(0, tag + 2);
    throw JsonTextError("Invalid JSON text: " + what);
  } catch (const Json::out_of_range&) {
    throw JsonTextError("Invalid JSON text: a number too large for a double");
  }
}

std::string toJsonText(const nlohmann::ordered_json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace till
