#include "Models/home_model/home_list_text.h"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "platform/async/worker.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;
namespace dom = simdjson::dom;
using Kind = dom::element_type;

// Thrown where the general road must decide.
struct NotSure {};
[[noreturn]] void notSure() { throw NotSure{}; }

// A thread is worth its start only for a few thousand products.
constexpr std::size_t kProductsPerPart = 4000;
constexpr std::size_t kReadingThreads = 4;

// Below the general road's own limit, so every text read here is one it accepts as well.
constexpr std::size_t kMaxDepth = kMaxJsonDepth - 8;

// A thread keeps its parser for the next product up to this size.
constexpr std::size_t kKeptParserBytes = 64 << 10;

std::string_view textOf(dom::element e) { return e.get_string().value_unsafe(); }

// The codecs of the record's fields, each taking exactly what its general counterpart takes.

std::optional<bool> readBool(dom::element e) {
  if (e.is_null()) return std::nullopt;
  if (e.type() != Kind::BOOL) notSure();
  return e.get_bool().value_unsafe();
}

std::optional<std::string> readText(dom::element e) {
  if (e.is_null()) return std::nullopt;
  if (e.type() != Kind::STRING) notSure();
  return std::string(textOf(e));
}

std::optional<std::int64_t> readInt(dom::element e) {
  switch (e.type()) {
    case Kind::NULL_VALUE:
      return std::nullopt;
    case Kind::INT64:
      return e.get_int64().value_unsafe();
    case Kind::DOUBLE: {
      const double d = std::trunc(e.get_double().value_unsafe());
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) notSure();
      return static_cast<std::int64_t>(d);
    }
    default:  // above the int64 range, or not a number
      notSure();
  }
}

std::optional<double> readReal(dom::element e) {
  switch (e.type()) {
    case Kind::NULL_VALUE:
      return std::nullopt;
    case Kind::INT64:
      return static_cast<double>(e.get_int64().value_unsafe());
    case Kind::UINT64:
      return static_cast<double>(e.get_uint64().value_unsafe());
    case Kind::DOUBLE:
      return e.get_double().value_unsafe();
    default:
      notSure();
  }
}

std::optional<std::vector<std::int64_t>> readIntList(dom::element e) {
  if (e.is_null()) return std::nullopt;
  if (e.type() != Kind::ARRAY) notSure();
  std::vector<std::int64_t> out;
  const dom::array list = e.get_array().value_unsafe();
  for (dom::element item : list) {
    const auto v = readInt(item);
    if (!v) notSure();  // a list element is required
    out.push_back(*v);
  }
  return out;
}

JsonValue readAny(dom::element e) {
  switch (e.type()) {
    case Kind::NULL_VALUE:
      return JsonValue();
    case Kind::BOOL:
      return JsonValue(e.get_bool().value_unsafe());
    case Kind::INT64: {
      const std::int64_t v = e.get_int64().value_unsafe();
      if (v >= 0) return JsonValue(Json(static_cast<std::uint64_t>(v)));
      return JsonValue(v);
    }
    case Kind::UINT64:
      return JsonValue(Json(e.get_uint64().value_unsafe()));
    case Kind::DOUBLE:
      return JsonValue(e.get_double().value_unsafe());
    case Kind::STRING:
      return JsonValue(std::string(textOf(e)));
    case Kind::ARRAY:
    case Kind::OBJECT:
      // Lists and objects (variations, options) stay text until someone looks at them. The
      // parser's compact text reads back as the very value the JSON library makes of the
      // source: the same texts, integers with their sign (the library holds every integer
      // without one as unsigned), and reals in the library's own shortest form (25 as 25.0).
      return JsonValue::fromCheckedText(simdjson::minify(e));
  }
  notSure();
}

// The short texts of one part of a catalogue's prices and sizes, each held once: a catalogue
// repeats them ("9.99", "0.5" on many products), and a held text costs two allocations. Values
// are never changed, so the products share them. Only short texts, and a bounded number.
class SharedShortTexts {
 public:
  JsonValue read(dom::element e) {
    if (e.type() != Kind::STRING) return readAny(e);
    const std::string_view text = textOf(e);
    if (text.empty() || text.size() > kLongest) return readAny(e);
    auto found = held_.find(std::string(text));
    if (found != held_.end()) return found->second;
    JsonValue value{std::string(text)};
    if (held_.size() < kMostHeld) held_.emplace(std::string(text), value);
    return value;
  }

 private:
  static constexpr std::size_t kLongest = 15;
  static constexpr std::size_t kMostHeld = 4096;
  std::unordered_map<std::string, JsonValue> held_;
};

struct FieldReader {
  std::string_view key;
  void (*read)(HomeData&, dom::element, SharedShortTexts&);
};

// In the record's key order, which is also the order of the stored texts.
constexpr FieldReader kFields[] = {
    {"success", [](HomeData& h, dom::element e, SharedShortTexts&) { h.success = readBool(e); }},
    {"session_id", [](HomeData& h, dom::element e, SharedShortTexts&) { h.sessionId = readText(e); }},
    {"product_id", [](HomeData& h, dom::element e, SharedShortTexts&) { h.productId = readInt(e); }},
    {"sku", [](HomeData& h, dom::element e, SharedShortTexts&) { h.sku = readText(e); }},
    {"slug", [](HomeData& h, dom::element e, SharedShortTexts&) { h.slug = readText(e); }},
    {"title", [](HomeData& h, dom::element e, SharedShortTexts&) { h.title = readText(e); }},
    {"price", [](HomeData& h, dom::element e, SharedShortTexts& texts) { h.price = texts.read(e); }},
    {"price_html", [](HomeData& h, dom::element e, SharedShortTexts&) { h.priceHtml = readText(e); }},
    {"special", [](HomeData& h, dom::element e, SharedShortTexts& texts) { h.special = texts.read(e); }},
    {"stock", [](HomeData& h, dom::element e, SharedShortTexts&) { h.stock = readText(e); }},
    {"weight", [](HomeData& h, dom::element e, SharedShortTexts& texts) { h.weight = texts.read(e); }},
    {"length", [](HomeData& h, dom::element e, SharedShortTexts& texts) { h.length = texts.read(e); }},
    {"width", [](HomeData& h, dom::element e, SharedShortTexts& texts) { h.width = texts.read(e); }},
    {"height", [](HomeData& h, dom::element e, SharedShortTexts& texts) { h.height = texts.read(e); }},
    {"image", [](HomeData& h, dom::element e, SharedShortTexts&) { h.image = readText(e); }},
    {"categories", [](HomeData& h, dom::element e, SharedShortTexts&) { h.categories = readIntList(e); }},
    {"originalTax", [](HomeData& h, dom::element e, SharedShortTexts&) { h.originalTax = readReal(e); }},
    {"tax", [](HomeData& h, dom::element e, SharedShortTexts&) { h.tax = readReal(e); }},
    {"tax_label", [](HomeData& h, dom::element e, SharedShortTexts&) { h.taxLabel = readText(e); }},
    {"variations", [](HomeData& h, dom::element e, SharedShortTexts&) { h.variations = readAny(e); }},
    {"type", [](HomeData& h, dom::element e, SharedShortTexts&) { h.type = readText(e); }},
    {"weight_unit", [](HomeData& h, dom::element e, SharedShortTexts&) { h.weightUnit = readText(e); }},
    {"dimension_unit", [](HomeData& h, dom::element e, SharedShortTexts&) { h.dimensionUnit = readText(e); }},
    {"quantity", [](HomeData& h, dom::element e, SharedShortTexts&) { h.quantity = readInt(e); }},
    {"options", [](HomeData& h, dom::element e, SharedShortTexts&) { h.options = readAny(e); }},
};
constexpr std::size_t kFieldCount = std::size(kFields);

// Fills a new record. The JSON library keeps one entry per key, the last value given for it,
// so a repeated key is read again over the earlier one; keys of no field are left out.
void readProduct(dom::element e, HomeData& product, SharedShortTexts& texts) {
  if (e.type() != Kind::OBJECT) notSure();
  std::size_t next = 0;  // the field the next key most likely names
  const dom::object object = e.get_object().value_unsafe();
  for (dom::key_value_pair entry : object) {
    std::size_t i = next < kFieldCount && kFields[next].key == entry.key ? next : kFieldCount;
    for (std::size_t k = 0; i == kFieldCount && k < kFieldCount; ++k)
      if (kFields[k].key == entry.key) i = k;
    if (i == kFieldCount) continue;
    kFields[i].read(product, entry.value, texts);
    next = i + 1;
  }
}

// The JSON library keeps -0 as a signed integer and 0 as an unsigned one; the parser here
// gives both as the same integer. A text that may hold -0 as a number is left to the general
// road (a text such as "a-0," inside a string is sent there too, which costs only time).
bool mayHoldMinusZero(std::string_view text) {
  for (std::size_t i = text.find("-0"); i != std::string_view::npos; i = text.find("-0", i + 1)) {
    const char after = i + 2 < text.size() ? text[i + 2] : ' ';
    if (after == ',' || after == ']' || after == '}' || after == ' ' || after == '\n' || after == '\r' ||
        after == '\t')
      return true;
  }
  return false;
}

// Where every part of kProductsPerPart elements begins, for a text this reader may read;
// nothing is kept for the other elements. Nothing when the text is not its to read.
struct Parts {
  std::vector<std::size_t> starts;
  std::size_t count = 0;  // elements in all
};
std::optional<Parts> partsOf(std::string_view text) {
  if (!text.empty() && std::memchr(text.data(), '\0', text.size())) return std::nullopt;
  if (mayHoldMinusZero(text)) return std::nullopt;
  Parts parts;
  if (!forEachJsonListElement(text, kMaxDepth, [&](std::string_view, std::size_t at) {
        if (parts.count++ % kProductsPerPart == 0) parts.starts.push_back(at);
      }))
    return std::nullopt;
  return parts;
}

using ElementReader = std::function<void(std::size_t part, std::size_t index, std::string_view text,
                                         dom::element, SharedShortTexts&)>;

// Element by element: the parser's buffers follow the largest product, not the whole text,
// and no padded copy of the text is made. Each part on a thread of its own.
void readParts(std::string_view text, const std::vector<std::size_t>& partStarts, const ElementReader& read) {
  inParallelParts(partStarts.size(), 1, kReadingThreads, [&](std::size_t begin, std::size_t end) {
    dom::parser parser;
    if (parser.allocate(4096, kMaxDepth - 1) != simdjson::SUCCESS) notSure();
    std::string scratch;
    SharedShortTexts texts;
    for (std::size_t part = begin; part < end; ++part) {
      std::size_t index = part * kProductsPerPart;
      forJsonListElementsFrom(text, partStarts[part], kProductsPerPart, kMaxDepth, [&](std::string_view e) {
        scratch.assign(e);
        scratch.resize(e.size() + simdjson::SIMDJSON_PADDING);
        dom::element element;
        if (parser.parse(scratch.data(), e.size(), false).get(element) != simdjson::SUCCESS) notSure();
        read(part, index++, e, element, texts);
      });
    }
  });
}

}  // namespace

std::optional<std::vector<HomeData>> readHomeListText(std::string_view text, ProductIds ids) {
  const std::optional<Parts> parts = partsOf(text);
  if (!parts) return std::nullopt;
  const std::vector<std::size_t>* partStarts = &parts->starts;
  try {
    // First every element is read into a record that is thrown away: a list that is refused,
    // or not this reader's to read, never makes its records.
    std::vector<HomeData> trial(partStarts->size());
    readParts(
        text, *partStarts,
        [&](std::size_t part, std::size_t, std::string_view, dom::element element, SharedShortTexts& texts) {
          HomeData& product = trial[part] = HomeData();
          readProduct(element, product, texts);
          if (ids == ProductIds::required && !product.productId) throw ProductWithoutIdError();
        });
    trial.clear();
    std::vector<HomeData> out(parts->count);
    readParts(text, *partStarts,
              [&](std::size_t, std::size_t index, std::string_view, dom::element element,
                  SharedShortTexts& texts) { readProduct(element, out[index], texts); });
    return out;
  } catch (const NotSure&) {
    return std::nullopt;
  }
}

bool visitHomeListText(std::string_view text, ProductIds ids, const HomeListVisitor& each,
                       const std::function<void(std::size_t count)>& counted) {
  const std::optional<Parts> parts = partsOf(text);
  if (!parts) return false;
  if (counted) counted(parts->count);
  try {
    readParts(
        text, parts->starts,
        [&](std::size_t, std::size_t index, std::string_view e, dom::element element,
            SharedShortTexts& texts) {
          HomeData product;
          readProduct(element, product, texts);
          if (ids == ProductIds::required && !product.productId) throw ProductWithoutIdError();
          each(index, ListElementSpan{static_cast<std::size_t>(e.data() - text.data()), e.size()}, product);
        });
    return true;
  } catch (const NotSure&) {
    return false;
  }
}

namespace {

std::optional<HomeData> readElementWith(dom::parser& parser, std::string& scratch, std::string_view element) {
  scratch.assign(element);
  scratch.resize(element.size() + simdjson::SIMDJSON_PADDING);
  dom::element e;
  if (parser.parse(scratch.data(), element.size(), false).get(e) != simdjson::SUCCESS) return std::nullopt;
  try {
    SharedShortTexts texts;
    HomeData product;
    readProduct(e, product, texts);
    return product;
  } catch (const NotSure&) {
    return std::nullopt;
  }
}

}  // namespace

HomeData readHomeListElement(std::string_view element) {
  const bool mine = !(std::memchr(element.data(), '\0', element.size()) || mayHoldMinusZero(element));
  std::optional<HomeData> read;
  if (mine && element.size() <= kKeptParserBytes) {
    // Once per thread: a product shown is read again from its text each time.
    thread_local dom::parser parser;
    thread_local std::string scratch;
    read = readElementWith(parser, scratch, element);
  } else if (mine) {
    // A product of megabytes: its buffers go with it.
    dom::parser parser;
    std::string scratch;
    read = readElementWith(parser, scratch, element);
  }
  if (read) return std::move(*read);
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
