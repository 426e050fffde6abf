#include "platform/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/decimal_text.h"
#include "platform/utf8_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// The one walk over a JSON text's structure: `at(c, i, depth)` is called for each bracket and
// comma outside strings, with the depth of the level it opens, closes or separates (1 for the
// outermost; a closer with nothing open has 0), and the walk stops when it returns false.
// Malformed texts are left to the parser: this only has to see every bracket and comma.
template <class At>
void walkStructure(std::string_view text, At&& at) {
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
      if (!at(c, i, ++depth)) return;
    } else if (c == ']' || c == '}') {
      if (!at(c, i, depth)) return;
      if (depth > 0) --depth;
    } else if (c == ',') {
      if (!at(c, i, depth)) return;
    }
  }
}

void checkDepth(std::string_view text) {
  walkStructure(text, [](char c, std::size_t i, int depth) {
    if ((c == '[' || c == '{') && depth > kMaxJsonDepth)
      throw JsonTextError("JSON text nested deeper than " + std::to_string(kMaxJsonDepth) +
                          " levels (at byte " + std::to_string(i) + ")");
    return true;
  });
}

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// JSON's blanks.
std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isJsonBlank(text[at])) ++at;
  return at;
}

// Where the string whose opening quote is at `at` ends, one past its closing quote (npos when
// the text ends first). A quote is escaped when an odd run of backslashes stands before it.
std::size_t stringEnd(std::string_view text, std::size_t at) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* from = begin + at + 1;;) {
    const auto* quote =
        static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
    if (!quote) return std::string_view::npos;
    std::size_t slashes = 0;
    for (const char* b = quote; b > from && b[-1] == '\\'; --b) ++slashes;
    if (slashes % 2 == 0) return static_cast<std::size_t>(quote - begin) + 1;
    from = quote + 1;
  }
}

// Where the value starting at `at` ends, found by its quotes and brackets alone (npos when the
// text ends first, or the value nests deeper than maxDepth).
std::size_t valueEnd(std::string_view text, std::size_t at, std::size_t maxDepth) {
  const char first = text[at];
  if (first == '"') return stringEnd(text, at);
  if (first != '{' && first != '[') {
    const std::size_t end = text.find_first_of(",]} \t\r\n", at);
    if (end == at) return std::string_view::npos;  // no value
    return end == std::string_view::npos ? text.size() : end;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i);
      if (i == std::string_view::npos) return i;
      --i;
    } else if (c == '{' || c == '[') {
      if (++depth > maxDepth) return std::string_view::npos;
    } else if ((c == '}' || c == ']') && (depth == 0 || --depth == 0)) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Well-formed UTF-8 as RFC 3629 has it (no overlong forms, no surrogates, up to U+10FFFF):
// exactly what the JSON library passes through unchanged.
bool isWellFormedUtf8(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p != end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = utf8SequenceLength(p, end);
    if (n == 0) return false;
    p += n;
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

// What the allocator takes for a request of n bytes (glibc: an 8-byte header, 16-byte steps,
// 32 at the least). The tree's bound counts these, not the bare sizes: a list of empty
// lists costs four times its elements.
constexpr std::size_t heapBytes(std::size_t n) {
  return n == 0 ? 0 : std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15});
}
constexpr std::size_t kInlineText = 15;  // longer texts and keys take a buffer of their own

using Object = Json::object_t;
using Members = Object::Container;  // the map's own vector, indexed by position

// The members of one object being read, by key: a scan while there are few, then an
// open-addressing table of positions, so a key costs the same however many came before.
class KeyIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The position of the key among the members; when it is not there, npos, and the key is
  // taken in as the member that the caller appends next. Returns through `grown` the bytes
  // the table grew by, which the caller counts against the tree's bound.
  std::size_t findOrAdd(std::string_view key, const Members& members, std::size_t& grown) {
    grown = 0;
    if (slots_.empty()) {
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].first == key) return i;
      if (members.size() + 1 < kScanned) return npos;
      grown = rebuild(members, 64);
      return add(key, members.size());
    }
    const std::uint32_t h = hashOf(key);
    std::size_t at = h & mask();
    for (; slots_[at].position != 0; at = (at + 1) & mask()) {
      const Slot& s = slots_[at];
      if (s.hash == h && members[s.position - 1].first == key) return s.position - 1;
    }
    if ((members.size() + 1) * 2 > slots_.size()) {
      grown = rebuild(members, slots_.size() * 2);
      return add(key, members.size());
    }
    slots_[at] = Slot{h, position(members.size())};
    return npos;
  }

  std::size_t bytes() const { return heapBytes(slots_.size() * sizeof(Slot)); }

 private:
  static constexpr std::size_t kScanned = 16;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t position = 0;  // 1-based; 0 is a free slot
  };

  static std::uint32_t hashOf(std::string_view key) {
    const std::size_t h = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  static std::uint32_t position(std::size_t index) {
    if (index + 1 >= std::numeric_limits<std::uint32_t>::max())
      throw JsonTooLargeError("JSON text with an object of too many members");
    return static_cast<std::uint32_t>(index + 1);
  }
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t add(std::string_view key, std::size_t index) {
    const std::uint32_t h = hashOf(key);
    std::size_t at = h & mask();
    while (slots_[at].position != 0) at = (at + 1) & mask();
    slots_[at] = Slot{h, position(index)};
    return npos;
  }
  std::size_t rebuild(const Members& members, std::size_t size) {
    const std::size_t before = bytes();
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < members.size(); ++i) add(members[i].first, i);
    return bytes() - before;
  }

  std::vector<Slot> slots_;
};

// Builds the same tree as the library's own parser (members in text order; a repeated key
// keeps its first place and takes its last value), in time linear in the text: the library's
// ordered map searches its keys on every insert. Every allocation is counted, and the text is
// refused as soon as the tree would pass `limit` bytes, before that memory is taken.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::size_t limit) : limit_(limit) {}

  Json take() { return std::move(root_); }

  bool null() { return place(Json()); }
  bool boolean(bool v) { return place(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return place(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return place(Json(v)); }
  bool string(std::string& v) {
    charge(heapBytes(sizeof(std::string)) + (v.size() > kInlineText ? heapBytes(v.size() + 1) : 0));
    return place(Json(v));
  }
  bool binary(Json::binary_t&) { return place(Json()); }  // JSON texts have none

  bool start_object(std::size_t) {
    charge(heapBytes(sizeof(Object)));
    open(Json(Json::value_t::object));
    return true;
  }
  bool key(std::string& k) {
    Frame& f = frames_.back();
    Object& members = f.value->get_ref<Object&>();
    std::size_t grown = 0;
    const std::size_t found = f.index.findOrAdd(k, members, grown);
    charge(grown);
    if (found != KeyIndex::npos) {
      f.slot = found;
      return true;
    }
    if (members.size() == members.capacity()) growObject(f);
    if (k.size() > kInlineText) charge(heapBytes(k.size() + 1));
    members.emplace_back(k, Json());
    f.slot = members.size() - 1;
    return true;
  }
  bool end_object() {
    used_ -= frames_.back().index.bytes();
    frames_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    charge(heapBytes(sizeof(Json::array_t)));
    open(Json(Json::value_t::array));
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }

  template <class Error>
  bool parse_error(std::size_t, const std::string&, const Error& error) {
    throw error;
  }

 private:
  struct Frame {
    Json* value = nullptr;  // the list or object being filled
    KeyIndex index;
    std::size_t slot = 0;          // the member the next value belongs to
    std::size_t storageBytes = 0;  // counted for the elements' storage
  };

  void charge(std::size_t bytes) {
    used_ += bytes;
    if (used_ > limit_)
      throw JsonTooLargeError("JSON text whose decoded form passes " + std::to_string(limit_ >> 20) + " MB");
  }

  // Growth as the library's vectors grow (doubling), counted before the memory is taken: old
  // and new storage are both held while the elements move.
  std::size_t nextCapacity(std::size_t size, std::size_t element, std::size_t& counted) {
    const std::size_t next = size == 0 ? 1 : 2 * size;
    const std::size_t bytes = heapBytes(next * element);
    charge(bytes);
    used_ -= counted;
    counted = bytes;
    return next;
  }

  // A vector of pairs with a const key copies each pair when it grows, the member's whole
  // tree with it: the members move into a larger map here instead (only the key is copied).
  void growObject(Frame& f) {
    Object& old = f.value->get_ref<Object&>();
    Object larger;
    larger.reserve(nextCapacity(old.size(), sizeof(Object::value_type), f.storageBytes));
    for (auto& [key, value] : old) larger.emplace_back(key, std::move(value));
    old.swap(larger);
  }

  Json* slotFor(Json&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = frames_.back();
    if (f.value->is_array()) {
      auto& list = f.value->get_ref<Json::array_t&>();
      if (list.size() == list.capacity())
        list.reserve(nextCapacity(list.size(), sizeof(Json), f.storageBytes));
      list.push_back(std::move(v));
      return &list.back();
    }
    Json& member = static_cast<Members&>(f.value->get_ref<Object&>())[f.slot].second;
    member = std::move(v);
    return &member;
  }
  bool place(Json&& v) {
    slotFor(std::move(v));
    return true;
  }
  void open(Json&& container) {
    Frame frame;
    frame.value = slotFor(std::move(container));
    frames_.push_back(std::move(frame));
  }

  std::size_t limit_;
  std::size_t used_ = sizeof(Json);
  Json root_;
  std::vector<Frame> frames_;
};

constexpr const char* kBeyondADouble = "Invalid JSON text: a number too large for a double";

// Checks a text as the library's parser reads it, through a handler that keeps nothing.
class Checker {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  template <class Error>
  bool parse_error(std::size_t, const std::string&, const Error& error) {
    throw error;
  }
};

// The library's parser over a whole text, with its faults as JsonTextError.
template <class Handler>
void saxParse(std::string_view text, Handler& handler,
              const std::function<bool(std::string_view)>& beyondADouble = {}) {
  // No JSON text holds a NUL (a string must escape it), and the library's parser would end the
  // text there and keep what came before.
  if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
    throw JsonTextError("Invalid JSON text: a NUL byte at byte " +
                        std::to_string(static_cast<const char*>(nul) - text.data()));
  checkDepth(text);
  if (beyondADouble && beyondADouble(text)) throw JsonTextError(kBeyondADouble);
  try {
    Json::sax_parse(text.begin(), text.end(), &handler);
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
    throw JsonTextError(kBeyondADouble);
  }
}

}  // namespace

nlohmann::ordered_json parseJsonText(std::string_view text, std::size_t maxTreeBytes) {
  TreeBuilder builder(maxTreeBytes);
  saxParse(text, builder);
  return builder.take();
}

void checkJsonText(std::string_view text,
                   const std::function<bool(std::string_view)>& failsOnANumberBeyondADouble) {
  Checker checker;
  saxParse(text, checker, failsOnANumberBeyondADouble);
}

std::string jsonTextForm(const nlohmann::ordered_json& value) {
  std::string out;
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      writeInteger(value.get<std::int64_t>(), out);
      return out;
    case Json::value_t::number_unsigned:
      writeInteger(value.get<std::uint64_t>(), out);
      return out;
    case Json::value_t::number_float:
      return shortestText(value.get<double>());
    default:
      return toJsonText(value);
  }
}

std::vector<std::string_view> jsonArrayElements(std::string_view arrayText) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  walkStructure(arrayText, [&](char c, std::size_t i, int depth) {
    if (depth != 1) return true;
    if (c == '[' || c == '{') {
      start = i + 1;
      return true;
    }
    std::size_t b = start, e = i;
    while (b < e && isJsonBlank(arrayText[b])) ++b;
    while (e > b && isJsonBlank(arrayText[e - 1])) --e;
    if (b < e) out.push_back(arrayText.substr(b, e - b));
    start = i + 1;
    return c == ',';
  });
  return out;
}

std::optional<std::vector<std::string_view>> jsonListElementTexts(std::string_view text,
                                                                  std::size_t maxDepth) {
  std::vector<std::string_view> elements;
  if (!forEachJsonListElement(text, maxDepth,
                              [&](std::string_view e, std::size_t) { elements.push_back(e); }))
    return std::nullopt;
  return elements;
}

bool forEachJsonListElement(
    std::string_view text, std::size_t maxDepth,
    const std::function<void(std::string_view element, std::size_t offset)>& element) {
  std::size_t at = skipBlanks(text, 0);
  if (at == text.size() || text[at] != '[') return false;
  at = skipBlanks(text, at + 1);
  if (at == text.size()) return false;
  if (text[at] == ']') return skipBlanks(text, at + 1) == text.size();
  for (;;) {
    const std::size_t end = valueEnd(text, at, maxDepth);
    if (end == std::string_view::npos) return false;
    element(text.substr(at, end - at), at);
    at = skipBlanks(text, end);
    if (at == text.size()) return false;
    if (text[at] == ']') break;
    if (text[at] != ',') return false;
    at = skipBlanks(text, at + 1);
    if (at == text.size() || text[at] == ']') return false;
  }
  return skipBlanks(text, at + 1) == text.size();
}

void forJsonListElementsFrom(std::string_view text, std::size_t at, std::size_t count, std::size_t maxDepth,
                             const std::function<void(std::string_view element)>& element) {
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    const std::size_t end = valueEnd(text, at, maxDepth);
    if (end == std::string_view::npos) return;
    element(text.substr(at, end - at));
    at = skipBlanks(text, end);
    if (at == text.size() || text[at] != ',') return;
    at = skipBlanks(text, at + 1);
  }
}

std::string toJsonText(const nlohmann::ordered_json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace till
