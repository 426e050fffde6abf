#include "Models/home_model/home_list_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/async/worker.h"
#include "platform/decimal_text.h"
#include "platform/json_text.h"
#include "platform/utf8_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Thrown where the general road must decide.
struct NotSure {};
[[noreturn]] void notSure() { throw NotSure{}; }

// A thread is worth its start only for a few thousand products.
constexpr std::size_t kProductsPerPart = kHomeListPart;
constexpr std::size_t kReadingThreads = 4;

// Below the general road's own limit, so every text read here is one it accepts as well.
constexpr std::size_t kMaxDepth = kMaxJsonDepth - 8;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as the JSON library holds it: an integer without a sign as unsigned, one with a
// sign (-0 too) as signed, anything with a fraction or an exponent as a real.
struct Number {
  enum Kind { unsignedInt, signedInt, real } kind = unsignedInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The short texts of one part of a catalogue's prices and sizes, each held once: a catalogue
// repeats them ("9.99", "0.5" on many products), and a held text costs two allocations. Values
// are never changed, so the products share them. Only short texts, and a bounded number.
class SharedShortTexts {
 public:
  JsonValue held(std::string text) {
    if (text.empty() || text.size() > kLongest) return JsonValue(std::move(text));
    auto found = held_.find(text);
    if (found != held_.end()) return found->second;
    JsonValue value{text};
    if (held_.size() < kMostHeld) held_.emplace(std::move(text), value);
    return value;
  }

 private:
  static constexpr std::size_t kLongest = 15;
  static constexpr std::size_t kMostHeld = 4096;
  std::unordered_map<std::string, JsonValue> held_;
};

// Reads one element's text straight into a record, in one pass and with nothing beside the
// record: it takes exactly what the JSON library takes (and reads it to the same values), and
// anything else it is not sure of goes to the general road. Numbers are decided where they
// are read, from their own text, so what a string holds is only ever text.
class ProductReader {
 public:
  ProductReader(std::string_view text, HomeListKeeps keeps)
      : p_(text.data()), end_(text.data() + text.size()), keeps_(keeps) {}

  void read(HomeData& product, SharedShortTexts& texts);
  // The whole text as one JSON value and blanks; false with beyondADouble() set when its first
  // fault is a number too large for a double.
  bool whole() {
    try {
      value(nullptr);
      blanks();
      return p_ == end_;
    } catch (const NotSure&) {
      return false;
    }
  }
  bool beyondADouble() const { return beyondADouble_; }

 private:
  char peek() {
    if (p_ == end_) notSure();
    return *p_;
  }
  void blanks() {
    while (p_ != end_ && isBlank(*p_)) ++p_;
  }
  void expect(char c) {
    if (peek() != c) notSure();
    ++p_;
  }
  void open() {
    if (++depth_ > kMaxDepth) notSure();
  }

  // A string from its opening quote; its text decoded into `out` when given, its source (the
  // quotes and escapes as written) appended to `source` when given.
  void string(std::string* out, std::string* source);
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }
  Number number(std::string* source);
  // Any value, checked; its compact text appended to `compact` when given.
  void value(std::string* compact);

  bool null() {
    blanks();
    return literal("null");
  }
  std::optional<bool> boolean();
  std::optional<std::string> text(bool keep);
  std::optional<std::int64_t> integer();
  std::optional<double> real();
  JsonValue any(SharedShortTexts* shared, bool keep);
  std::optional<std::vector<std::int64_t>> integers(bool keep);

  void field(std::size_t i, HomeData& h, SharedShortTexts& texts);

  const char* p_;
  const char* end_;
  HomeListKeeps keeps_;
  std::size_t depth_ = 0;
  std::string key_;
  bool beyondADouble_ = false;
};

void ProductReader::string(std::string* out, std::string* source) {
  const char* const begin = p_;
  expect('"');
  for (;;) {
    // The plain run up to the next quote, escape, control or non-ASCII byte.
    const char* run = p_;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    if (out) out->append(run, p_);
    const auto c = static_cast<unsigned char>(peek());
    if (c == '"') {
      ++p_;
      break;
    }
    if (c < 0x20) notSure();  // the library refuses an unescaped control character
    if (c >= 0x80) {
      // Well-formed UTF-8 only (RFC 3629), as the library has it.
      const std::size_t n = utf8SequenceLength(p_, end_);
      if (n == 0) notSure();
      if (out) out->append(p_, n);
      p_ += n;
      continue;
    }
    // An escape.
    ++p_;
    const char e = peek();
    ++p_;
    char plain = 0;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        plain = e;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        const auto hex4 = [&]() -> std::uint32_t {
          if (end_ - p_ < 4) notSure();
          std::uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = hexDigit(p_[k]);
            if (h < 0) notSure();
            v = v * 16 + static_cast<std::uint32_t>(h);
          }
          p_ += 4;
          return v;
        };
        std::uint32_t code = hex4();
        if (code >= 0xDC00 && code <= 0xDFFF) notSure();  // a lone low surrogate
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') notSure();
          p_ += 2;
          const std::uint32_t low = hex4();
          if (low < 0xDC00 || low > 0xDFFF) notSure();
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) appendUtf8(*out, code);
        continue;
      }
      default:
        notSure();
    }
    if (out) *out += plain;
  }
  if (source) source->append(begin, p_);
}

Number ProductReader::number(std::string* source) {
  const char* const begin = p_;
  bool negative = false;
  if (p_ != end_ && *p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_ || !isDigit(*p_)) notSure();
  if (*p_ == '0') {
    ++p_;
  } else {
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }
  bool integral = true;
  if (p_ != end_ && *p_ == '.') {
    integral = false;
    ++p_;
    if (p_ == end_ || !isDigit(*p_)) notSure();
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !isDigit(*p_)) notSure();
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }
  const std::string_view token(begin, static_cast<std::size_t>(p_ - begin));
  if (source) source->append(token);
  Number n;
  if (integral) {
    // An integer beyond 64 bits the library reads as a real.
    if (negative) {
      n.kind = Number::signedInt;
      if (std::from_chars(token.data(), token.data() + token.size(), n.i).ec == std::errc()) return n;
    } else if (std::from_chars(token.data(), token.data() + token.size(), n.u).ec == std::errc()) {
      return n;
    }
  }
  n.kind = Number::real;
  const std::optional<double> d = parseDecimal(token);  // a signed zero below a double's range
  if (!d) {
    beyondADouble_ = true;  // refused by the general road
    notSure();
  }
  n.d = *d;
  return n;
}

void ProductReader::value(std::string* compact) {
  blanks();
  const char c = peek();
  if (c == '"') {
    string(nullptr, compact);
  } else if (c == '{' || c == '[') {
    const char close = c == '{' ? '}' : ']';
    open();
    ++p_;
    if (compact) *compact += c;
    blanks();
    if (peek() == close) {
      ++p_;
    } else {
      for (;;) {
        if (c == '{') {
          blanks();
          string(nullptr, compact);
          blanks();
          expect(':');
          if (compact) *compact += ':';
        }
        value(compact);
        blanks();
        const char next = peek();
        ++p_;
        if (next == close) break;
        if (next != ',') notSure();
        if (compact) *compact += ',';
      }
    }
    if (compact) *compact += close;
    --depth_;
  } else if (c == '-' || isDigit(c)) {
    number(compact);
  } else if (literal("true")) {
    if (compact) *compact += "true";
  } else if (literal("false")) {
    if (compact) *compact += "false";
  } else if (literal("null")) {
    if (compact) *compact += "null";
  } else {
    notSure();
  }
}

std::optional<bool> ProductReader::boolean() {
  if (null()) return std::nullopt;
  if (literal("true")) return true;
  if (literal("false")) return false;
  notSure();
}

std::optional<std::string> ProductReader::text(bool keep) {
  if (null()) return std::nullopt;
  if (peek() != '"') notSure();
  std::string out;
  string(keep ? &out : nullptr, nullptr);
  return out;
}

std::optional<std::int64_t> ProductReader::integer() {
  if (null()) return std::nullopt;
  const char c = peek();
  if (c != '-' && !isDigit(c)) notSure();
  const Number n = number(nullptr);
  switch (n.kind) {
    case Number::unsignedInt:
      if (n.u > static_cast<std::uint64_t>(INT64_MAX)) notSure();
      return static_cast<std::int64_t>(n.u);
    case Number::signedInt:
      return n.i;
    case Number::real: {
      const double d = std::trunc(n.d);
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) notSure();
      return static_cast<std::int64_t>(d);
    }
  }
  notSure();
}

std::optional<double> ProductReader::real() {
  if (null()) return std::nullopt;
  const char c = peek();
  if (c != '-' && !isDigit(c)) notSure();
  const Number n = number(nullptr);
  switch (n.kind) {
    case Number::unsignedInt:
      return static_cast<double>(n.u);
    case Number::signedInt:
      return static_cast<double>(n.i);
    case Number::real:
      return n.d;
  }
  notSure();
}

JsonValue ProductReader::any(SharedShortTexts* shared, bool keep) {
  if (null()) return JsonValue();
  const char c = peek();
  if (c == '"') {
    if (!keep) {
      string(nullptr, nullptr);
      return JsonValue();
    }
    std::string out;
    string(&out, nullptr);
    return shared ? shared->held(std::move(out)) : JsonValue(std::move(out));
  }
  if (c == '{' || c == '[') {
    if (!keep) {
      value(nullptr);
      return JsonValue();
    }
    // Lists and objects (variations, options) stay text until someone looks at them: their
    // compact text as written reads back as the very value the general road makes.
    std::string compact;
    value(&compact);
    return JsonValue::fromCheckedText(std::move(compact));
  }
  if (c == '-' || isDigit(c)) {
    const Number n = number(nullptr);
    switch (n.kind) {
      case Number::unsignedInt:
        return JsonValue(Json(n.u));
      case Number::signedInt:
        return JsonValue(n.i);
      case Number::real:
        return JsonValue(n.d);
    }
  }
  if (literal("true")) return JsonValue(true);
  if (literal("false")) return JsonValue(false);
  notSure();
}

std::optional<std::vector<std::int64_t>> ProductReader::integers(bool keep) {
  if (null()) return std::nullopt;
  expect('[');
  open();
  std::vector<std::int64_t> out;
  // For the search, a product's categories once each: a list that repeats one id costs one.
  const bool once = keeps_ == HomeListKeeps::searchTexts;
  std::unordered_set<std::int64_t> seen;
  blanks();
  if (peek() == ']') {
    ++p_;
  } else {
    for (;;) {
      const std::optional<std::int64_t> v = integer();
      if (!v) notSure();  // a list element is required
      if (keep && (!once || seen.insert(*v).second)) out.push_back(*v);
      blanks();
      const char next = peek();
      ++p_;
      if (next == ']') break;
      if (next != ',') notSure();
    }
  }
  --depth_;
  return out;
}

// In the record's key order, which is also the order of the stored texts.
constexpr std::string_view kKeys[] = {
    "success",     "session_id",     "product_id",  "sku",     "slug",      "title",      "price",
    "price_html",  "special",        "stock",       "weight",  "length",    "width",      "height",
    "image",       "categories",     "originalTax", "tax",     "tax_label", "variations", "type",
    "weight_unit", "dimension_unit", "quantity",    "options",
};
constexpr std::size_t kFieldCount = std::size(kKeys);

void ProductReader::field(std::size_t i, HomeData& h, SharedShortTexts& texts) {
  const bool all = keeps_ == HomeListKeeps::record;
  const bool search = keeps_ == HomeListKeeps::searchTexts;
  switch (i) {
    case 0:
      h.success = boolean();
      return;
    case 1:
      h.sessionId = text(all);
      return;
    case 2:
      h.productId = integer();
      return;
    case 3:
      h.sku = text(all || search);
      return;
    case 4:
      h.slug = text(all || search);
      return;
    case 5:
      h.title = text(all || search);
      return;
    case 6:
      h.price = any(&texts, all);
      return;
    case 7:
      h.priceHtml = text(all);
      return;
    case 8:
      h.special = any(&texts, all);
      return;
    case 9:
      h.stock = text(all);
      return;
    case 10:
      h.weight = any(&texts, all);
      return;
    case 11:
      h.length = any(&texts, all);
      return;
    case 12:
      h.width = any(&texts, all);
      return;
    case 13:
      h.height = any(&texts, all);
      return;
    case 14:
      h.image = text(all);
      return;
    case 15:
      h.categories = integers(all || search);
      return;
    case 16:
      h.originalTax = real();
      return;
    case 17:
      h.tax = real();
      return;
    case 18:
      h.taxLabel = text(all);
      return;
    case 19:
      h.variations = any(nullptr, all);
      return;
    case 20:
      h.type = text(all);
      return;
    case 21:
      h.weightUnit = text(all);
      return;
    case 22:
      h.dimensionUnit = text(all);
      return;
    case 23:
      h.quantity = integer();
      return;
    case 24:
      h.options = any(nullptr, all);
      return;
  }
}

// The JSON library keeps one entry per key, the last value given for it, so a repeated key is
// read again over the earlier one; keys of no field are checked and left out.
void ProductReader::read(HomeData& product, SharedShortTexts& texts) {
  blanks();
  expect('{');
  open();
  blanks();
  if (peek() == '}') {
    ++p_;
  } else {
    std::size_t next = 0;  // the field the next key most likely names
    for (;;) {
      blanks();
      key_.clear();
      string(&key_, nullptr);
      blanks();
      expect(':');
      std::size_t i = next < kFieldCount && kKeys[next] == key_ ? next : kFieldCount;
      for (std::size_t k = 0; i == kFieldCount && k < kFieldCount; ++k)
        if (kKeys[k] == key_) i = k;
      if (i == kFieldCount) {
        value(nullptr);
      } else {
        field(i, product, texts);
        next = i + 1;
      }
      blanks();
      const char c = peek();
      ++p_;
      if (c == '}') break;
      if (c != ',') notSure();
    }
  }
  blanks();
  if (p_ != end_) notSure();
}

void readProduct(std::string_view element, HomeData& product, SharedShortTexts& texts,
                 HomeListKeeps keeps = HomeListKeeps::record) {
  ProductReader(element, keeps).read(product, texts);
}

// Where every part of kProductsPerPart elements begins, for a text this reader may read;
// nothing is kept for the other elements. Nothing when the text is not its to read.
struct Parts {
  std::vector<std::size_t> starts;
  std::size_t count = 0;  // elements in all
};
std::optional<Parts> partsOf(std::string_view text) {
  if (!text.empty() && std::memchr(text.data(), '\0', text.size())) return std::nullopt;
  Parts parts;
  if (!forEachJsonListElement(text, kMaxDepth, [&](std::string_view, std::size_t at) {
        if (parts.count++ % kProductsPerPart == 0) parts.starts.push_back(at);
      }))
    return std::nullopt;
  return parts;
}

using ElementReader =
    std::function<void(std::size_t part, std::size_t index, std::string_view text, SharedShortTexts&)>;

// Element by element, each part on a thread of its own; nothing is held but the records.
void readParts(std::string_view text, const std::vector<std::size_t>& partStarts, const ElementReader& read) {
  inParallelParts(partStarts.size(), 1, kReadingThreads, [&](std::size_t begin, std::size_t end) {
    SharedShortTexts texts;
    for (std::size_t part = begin; part < end; ++part) {
      std::size_t index = part * kProductsPerPart;
      forJsonListElementsFrom(text, partStarts[part], kProductsPerPart, kMaxDepth,
                              [&](std::string_view e) { read(part, index++, e, texts); });
    }
  });
}

}  // namespace

std::optional<std::vector<HomeData>> readHomeListText(std::string_view text, ProductIds ids) {
  const std::optional<Parts> parts = partsOf(text);
  if (!parts) return std::nullopt;
  const std::vector<std::size_t>* partStarts = &parts->starts;
  try {
    // First every element is read and checked without keeping anything: a list that is
    // refused, or not this reader's to read, never makes its records.
    readParts(text, *partStarts, [&](std::size_t, std::size_t, std::string_view e, SharedShortTexts& texts) {
      HomeData product;
      readProduct(e, product, texts, HomeListKeeps::nothing);
      if (ids == ProductIds::required && !product.productId) throw ProductWithoutIdError();
    });
    std::vector<HomeData> out(parts->count);
    readParts(text, *partStarts,
              [&](std::size_t, std::size_t index, std::string_view e, SharedShortTexts& texts) {
                readProduct(e, out[index], texts);
              });
    return out;
  } catch (const NotSure&) {
    return std::nullopt;
  }
}

bool visitHomeListText(std::string_view text, ProductIds ids, const HomeListVisitor& each,
                       const std::function<void(std::size_t count)>& counted, HomeListKeeps keeps) {
  const std::optional<Parts> parts = partsOf(text);
  if (!parts) return false;
  if (counted) counted(parts->count);
  try {
    readParts(
        text, parts->starts,
        [&](std::size_t, std::size_t index, std::string_view e, SharedShortTexts& texts) {
          HomeData product;
          readProduct(e, product, texts, keeps);
          if (ids == ProductIds::required && !product.productId) throw ProductWithoutIdError();
          each(index, ListElementSpan{static_cast<std::size_t>(e.data() - text.data()), e.size()}, product);
        });
    return true;
  } catch (const NotSure&) {
    return false;
  }
}

std::optional<HomeData> readHomeListElementIfSure(std::string_view element, HomeListKeeps keeps) {
  if (std::memchr(element.data(), '\0', element.size())) return std::nullopt;
  try {
    SharedShortTexts texts;
    HomeData product;
    readProduct(element, product, texts, keeps);
    return product;
  } catch (const NotSure&) {
    return std::nullopt;
  }
}

bool failsOnANumberBeyondADouble(std::string_view text) {
  ProductReader reader(text, HomeListKeeps::nothing);
  return !reader.whole() && reader.beyondADouble();
}

HomeData readHomeListElement(std::string_view element) {
  if (std::optional<HomeData> read = readHomeListElementIfSure(element)) return std::move(*read);
  return HomeData::fromJson(parseJsonText(element));
}

HomeData readHomeListElementAt(std::string_view text, std::size_t at) {
  std::string_view element;
  forJsonListElementsFrom(text, at, 1, kMaxDepth, [&](std::string_view e) { element = e; });
  return readHomeListElement(element);
}

void requireProductIds(const Json& list) {
  if (!list.is_array()) return;
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    const auto id = element.find("product_id");
    if (id == element.end() || id->is_null()) throw ProductWithoutIdError();
  }
}

std::string homeListText(const std::vector<HomeData>& products) {
  std::string text = "[";
  for (const HomeData& product : products) {
    if (text.size() > 1) text += ',';
    text += toJsonText(product.toJson());
  }
  text += ']';
  // No shrinking: the room a large text has beyond its end is never written, so it holds no
  // memory, and a copy would.
  return text;
}

std::vector<HomeData> HomeCatalogueAnswer::products() const {
  if (records) return *records;
  std::optional<std::vector<HomeData>> read = readHomeListText(text);
  return read ? std::move(*read) : std::vector<HomeData>{};
}

}  // namespace till
