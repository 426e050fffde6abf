#include "platform/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace till {
namespace {

// Where a real is written in fixed form: when the decimal point would sit fewer than
// -minPoint places before the first digit and at most maxPoint places after it; exponent form
// otherwise, with at least expDigits digits in the exponent.
struct Layout {
  int minPoint;
  int maxPoint;
  int expDigits;
};
// The JSON writer's: 1e-05, 0.0001, 1e+16.
constexpr Layout kJsonLayout{-4, 15, 2};
// The system's decimal texts: fixed for 1e-6 <= |x| < 1e21, as in 1e-7 and 1e+21.
constexpr Layout kDecimalLayout{-6, 21, 1};

// digits: k significant digits; point: where the decimal point goes, counted from the start
// of digits (the value is 0.digits * 10^point).
std::string layOut(std::string_view digits, int point, const Layout& layout) {
  const int k = static_cast<int>(digits.size());
  const int n = point;
  std::string out;
  if (k <= n && n <= layout.maxPoint) {
    out.append(digits);
    out.append(static_cast<std::size_t>(n - k), '0');
    out.append(".0");
  } else if (0 < n && n <= layout.maxPoint) {
    out.append(digits.substr(0, static_cast<std::size_t>(n)));
    out.push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(n)));
  } else if (layout.minPoint < n && n <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits.substr(1));
    }
    int e = n - 1;
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    if (e < 0) e = -e;
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, e);
    const auto written = static_cast<int>(r.ptr - buf);
    if (written < layout.expDigits) out.append(static_cast<std::size_t>(layout.expDigits - written), '0');
    out.append(buf, r.ptr);
  }
  return out;
}

std::string nonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

std::string shortestIn(double value, const Layout& layout) {
  if (!std::isfinite(value)) return nonFinite(value);
  std::string out = std::signbit(value) ? "-" : "";
  value = std::fabs(value);
  if (value == 0) return out + "0.0";
  // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)XX.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view ex = sci.substr(e + 1);
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
  return out + layOut(digits, exponent + 1, layout);
}

}  // namespace

std::string shortestText(double value) { return shortestIn(value, kJsonLayout); }

std::string decimalText(double value) { return shortestIn(value, kDecimalLayout); }

std::string fixedText(double value, int decimals) {
  if (decimals < 0 || decimals > 20) throw std::invalid_argument("fraction digits must be 0 to 20");
  if (!std::isfinite(value)) return nonFinite(value);
  if (std::fabs(value) >= 1e21) return shortestText(value);
  // The exact decimal expansion of the binary value (2^-1074 needs 1074 decimals), rounded by
  // hand: to_chars and printf round exact ties to even, we round them away from zero.
  char buf[1200];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 1074);
  std::string_view exact(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto point = exact.find('.');
  std::string kept(exact.substr(0, point));
  kept.append(exact.substr(point + 1, static_cast<std::size_t>(decimals)));
  if (exact[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i - 1];
  }
  const std::size_t whole = kept.size() - static_cast<std::size_t>(decimals);
  std::string out = std::signbit(value) ? "-" : "";
  out.append(kept, 0, whole);
  if (decimals > 0) {
    out.push_back('.');
    out.append(kept, whole, std::string::npos);
  }
  return out;
}

std::optional<double> parseDecimal(std::string_view text) {
  const std::string_view t = trimWhiteSpace(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const std::size_t numberStart = i;
  std::size_t intDigits = 0, fracDigits = 0;
  std::size_t firstNonZero = std::string_view::npos;  // index among all mantissa digits
  std::size_t mantissaIndex = 0;
  while (i < t.size() && isDigit(t[i])) {
    if (t[i] != '0' && firstNonZero == std::string_view::npos) firstNonZero = mantissaIndex;
    ++i, ++intDigits, ++mantissaIndex;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) {
      if (t[i] != '0' && firstNonZero == std::string_view::npos) firstNonZero = mantissaIndex;
      ++i, ++fracDigits, ++mantissaIndex;
    }
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
    if (i >= t.size() || !isDigit(t[i])) return std::nullopt;
    while (i < t.size() && isDigit(t[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != t.size()) return std::nullopt;

  const double zero = negative ? -0.0 : 0.0;
  if (firstNonZero == std::string_view::npos) return zero;
  // from_chars takes no '+' sign; the grammar above already ruled out everything else it
  // would accept beyond plain decimals (inf, nan, hex).
  double value = 0;
  const char* begin = t.data() + numberStart;
  const char* end = t.data() + t.size();
  auto r = std::from_chars(begin, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal position of the first significant digit decides: far left is too large for a
    // double (refused), far right is too small (a signed zero).
    const long magnitude = static_cast<long>(intDigits) - static_cast<long>(firstNonZero) + exponent;
    if (magnitude > 0) return std::nullopt;
    return zero;
  }
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> parsePlainDecimal(std::string_view text) {
  bool digit = false;
  int points = 0;
  for (char c : text) {
    if (isDigit(c)) {
      digit = true;
    } else if (c == '.') {
      if (++points > 1) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  // "12." is not in the decimal grammar; its value is 12.
  if (text.back() == '.') text.remove_suffix(1);
  return parseDecimal(text);
}

std::string leadingTypedNumber(std::string_view text, std::string_view marks, int maxDecimals) {
  std::size_t i = 0;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i < text.size() && marks.find(text[i]) != std::string_view::npos) {
    ++i;
    for (int decimals = 0; (maxDecimals < 0 || decimals < maxDecimals) && i < text.size() && isDigit(text[i]);
         ++decimals)
      ++i;
  }
  return std::string(text.substr(0, i));
}

std::string withDecimalPoint(std::string_view text, std::string_view marks) {
  std::string out(text);
  for (char& c : out) {
    if (marks.find(c) != std::string_view::npos) c = '.';
  }
  return out;
}

std::optional<double> parseTypedNumber(std::string_view text, std::string_view marks) {
  if (text.empty() || leadingTypedNumber(text, marks, -1).size() != text.size()) return std::nullopt;
  return parsePlainDecimal(withDecimalPoint(text, marks));
}

std::optional<double> firstLocalNumber(std::string_view text, std::string_view decimalSep,
                                       std::string_view groupSep) {
  std::size_t i = 0;
  while (i < text.size() && !isDigit(text[i])) ++i;
  if (i == text.size()) return std::nullopt;
  const bool negative = i > 0 && text[i - 1] == '-';
  auto separatorThenDigit = [&](std::size_t at, std::string_view sep) {
    return !sep.empty() && text.substr(at, sep.size()) == sep && at + sep.size() < text.size() &&
           isDigit(text[at + sep.size()]);
  };
  std::string number;
  bool fraction = false;
  while (i < text.size()) {
    if (isDigit(text[i])) {
      number.push_back(text[i++]);
    } else if (!fraction && separatorThenDigit(i, decimalSep)) {
      number.push_back('.');
      fraction = true;
      i += decimalSep.size();
    } else if (!fraction && separatorThenDigit(i, groupSep)) {
      i += groupSep.size();
    } else {
      break;
    }
  }
  std::optional<double> value = parseDecimal(number);
  if (value && negative) *value = -*value;
  return value;
}

std::size_t whiteSpaceAt(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  const std::size_t left = s.size() - pos;
  if (c == 0xC2 && left >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (left < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                               // U+2000..200A, 2028, 2029, 202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;  // U+FEFF
  return 0;
}

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t start = 0;
  while (std::size_t n = whiteSpaceAt(text, start)) start += n;
  std::size_t end = start;  // one past the last character that is not white space
  for (std::size_t i = start; i < text.size();) {
    if (std::size_t n = whiteSpaceAt(text, i)) {
      i += n;
    } else {
      ++i;
      end = i;
    }
  }
  return text.substr(start, end - start);
}

}  // namespace till
