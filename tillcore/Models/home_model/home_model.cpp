/*
 * Turns catalogue products into records and back, and answers what the rest of the program asks of
 * a record: whether it is weighed, on sale, priced, and where its image lies. One field table
 * drives both fromJson and toJson, so a key added there is read and written alike. Prices and
 * weight stay in the record as they came, and the questions parse them at each call. The image
 * rule stands apart from the record and scans HTML by hand with the small text helpers.
 */
#include "Models/home_model/home_model.h"

#include "Models/json_record.h"
#include "Models/price_text/price_text.h"
#include "platform/console.h"
#include "platform/decimal_text.h"

namespace till {
namespace {

using namespace record;

const auto& homeFields() {
  using H = HomeData;
  // Built on the first call and shared afterwards. Each member's type picks its codec: productId
  // takes a number or null, while price takes a value of any kind.
  static const auto fields = std::tuple{
      field("success", &H::success),
      field("session_id", &H::sessionId),
      field("product_id", &H::productId),
      field("sku", &H::sku),
      field("slug", &H::slug),
      field("title", &H::title),
      field("price", &H::price),
      field("price_html", &H::priceHtml),
      field("special", &H::special),
      field("stock", &H::stock),
      field("weight", &H::weight),
      field("length", &H::length),
      field("width", &H::width),
      field("height", &H::height),
      field("image", &H::image),
      field("categories", &H::categories),
      field("originalTax", &H::originalTax),
      field("tax", &H::tax),
      field("tax_label", &H::taxLabel),
      field("variations", &H::variations),
      field("type", &H::type),
      field("weight_unit", &H::weightUnit),
      field("dimension_unit", &H::dimensionUnit),
      field("quantity", &H::quantity),
      field("options", &H::options),
  };
  return fields;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compared without case at pos.
bool startsWithNoCase(std::string_view s, std::size_t pos, std::string_view word) {
  // Keeps s[pos + i] inside the text. Only the text is lowered, so word must be given in lower
  // case.
  if (pos + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[pos + i]) != word[i]) return false;
  return true;
}

std::size_t skipWhiteSpace(std::string_view s, std::size_t pos) {
  while (std::size_t n = whiteSpaceAt(s, pos)) pos += n;
  return pos;
}

// The pattern <img\s+[^>]*src\s*=\s*['"]?([^'">\s]+), without case, leftmost match first.
// Like the pattern's greedy [^>]*, it takes the last src inside the tag that has a value.
std::string firstImgSrc(std::string_view t) {
  for (std::size_t i = 0; (i = t.find('<', i)) != std::string_view::npos; ++i) {
    if (!startsWithNoCase(t, i + 1, "img")) continue;
    const std::size_t afterImg = i + 4;
    const std::size_t ws = whiteSpaceAt(t, afterImg);
    // White space must follow the name: "<imgx" and "<img>" are passed over.
    if (ws == 0) continue;
    const std::size_t from = afterImg + ws;
    std::size_t tagEnd = t.find('>', from);
    // A tag that is never closed runs to the end of the text.
    if (tagEnd == std::string_view::npos) tagEnd = t.size();
    // The test comes before the decrement, so p stops at from and never wraps below zero. In <img
    // src="a" data-src="b"> the backward search meets the second src first and gives b.
    for (std::size_t p = tagEnd; p-- > from;) {
      if (!startsWithNoCase(t, p, "src")) continue;
      std::size_t q = skipWhiteSpace(t, p + 3);
      if (q >= t.size() || t[q] != '=') continue;
      q = skipWhiteSpace(t, q + 1);
      if (q < t.size() && (t[q] == '"' || t[q] == '\'')) ++q;
      std::size_t end = q;
      while (end < t.size() && t[end] != '"' && t[end] != '\'' && t[end] != '>' && whiteSpaceAt(t, end) == 0)
        ++end;
      // An empty value such as src="" does not count, and the search goes on to an earlier src.
      if (end > q) return std::string(t.substr(q, end - q));
    }
  }
  return {};
}

}  // namespace

HomeData HomeData::fromJson(const Json& json) { return readRecord<HomeData>("HomeData", json, homeFields()); }
Json HomeData::toJson() const { return writeRecord(*this, homeFields()); }

bool HomeData::isWeighted() const {
  // Null and text that is no number both count as 0, so such a product is not weighed.
  const double w = weight.isNull() ? 0 : numberOfTextForm(weight).value_or(0);
  if (!(w > 0)) return false;
  if (!weightUnit || weightUnit->empty() || *weightUnit == "0") return false;
  return type == "simple";
}

bool HomeData::hasSpecialPrice() const {
  const auto specialPrice = readPrice(special);
  // The regular price is read only once the special one is good, so when both are bad the console
  // line shows the special price.
  const auto regularPrice = specialPrice ? readPrice(price) : std::nullopt;
  if (!specialPrice || !regularPrice) {
    const JsonValue& bad = specialPrice ? price : special;
    consoleLine("Here is exception at hasSpecialPrice Invalid double: " + bad.textForm());
    return false;
  }
  // Equal prices are no sale: 5 against 5 gives false.
  return *specialPrice < *regularPrice;
}

bool HomeData::hasValidPrice() const { return readPrice(price).has_value(); }

std::string HomeData::extractHtml() const { return extractImageAddress(image); }

std::string extractImageAddress(const std::optional<std::string>& image) {
  if (!image || image->empty()) return {};
  const std::string_view t = trimWhiteSpace(*image);
  if (startsWithNoCase(t, 0, "http://") || startsWithNoCase(t, 0, "https://")) return std::string(t);
  return firstImgSrc(t);
}

}  // namespace till
