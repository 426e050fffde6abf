/*
 * Reads text out of HTML markup with libxml2, and resolves character references without it.
 * rootText, bodyText and textWithClass each parse the markup into a tree of their own, copy the
 * wanted text into a std::string and free the tree on return, so no node outlives a call.
 * unescapeEntities builds no tree: it scans for "&" and looks up what stands before the next ";".
 */
#include "platform/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/utf8_text.h"

namespace till::html {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc parse(std::string_view markup) {
  if (markup.empty()) return nullptr;
  constexpr int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
  return Doc(htmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr, "UTF-8", options));
}

// The string from xmlNodeGetContent belongs to the caller, so it is copied and released with
// xmlFree. A null node gives "", which lets bodyText pass on a missing body unchecked.
std::string contentOf(xmlNode* node) {
  if (!node) return "";
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return "";
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

xmlNode* childNamed(xmlNode* parent, const char* name) {
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST name) == 0) return n;
  }
  return nullptr;
}

// Compares whole words of the list, case included: "price old" holds "price", but "price-old" does
// not. The views point into value, so it is freed only after the search.
bool hasClass(xmlNode* node, std::string_view className) {
  xmlChar* value = xmlGetProp(node, BAD_CAST "class");
  if (!value) return false;
  std::string_view list(reinterpret_cast<const char*>(value));
  bool found = false;
  std::size_t pos = 0;
  while (!found && pos < list.size()) {
    std::size_t start = list.find_first_not_of(" \t\n\f\r", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = list.find_first_of(" \t\n\f\r", start);
    if (end == std::string_view::npos) end = list.size();
    found = list.substr(start, end - start) == className;
    pos = end;
  }
  xmlFree(value);
  return found;
}

// Goes depth first, a node before its children and these before its next sibling, which is
// document order.
xmlNode* firstWithClass(xmlNode* node, std::string_view className) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (hasClass(n, className)) return n;
    if (xmlNode* inner = firstWithClass(n->children, className)) return inner;
  }
  return nullptr;
}

struct NamedReference {
  std::string_view name;
  std::string_view value;  // UTF-8; some names stand for two code points
};

// HTML5's names (libxml2 knows only HTML4's), sorted by name.
constexpr NamedReference kNamedReferences[] = {
#include "platform/html5_entities.inc"
};

// The characters of "#123", "#x7B" or a named reference (UTF-8); nothing when it is none.
std::optional<std::string> referenceValue(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name[0] != '#') {
    // The binary search needs the table sorted in the same byte order that string_view compares
    // with; an entry out of place could go unfound.
    auto it = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                               [](const NamedReference& r, std::string_view n) { return r.name < n; });
    if (it == std::end(kNamedReferences) || it->name != name) return std::nullopt;
    return std::string(it->value);
  }
  bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits at most keep value within 32 bits: the largest, "#xFFFFFFFF", just fits and is
  // refused by the range check below. Leading zeros count as digits.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // Zero, surrogates and values past U+10FFFF give nothing, so unescapeEntities leaves the
  // reference literal.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  std::string out;
  appendUtf8(out, value);
  return out;
}

}  // namespace

std::string rootText(std::string_view markup) {
  Doc doc = parse(markup);
  return doc ? contentOf(xmlDocGetRootElement(doc.get())) : "";
}

std::string bodyText(std::string_view markup) {
  Doc doc = parse(markup);
  if (!doc) return "";
  return contentOf(childNamed(xmlDocGetRootElement(doc.get()), "body"));
}

ClassText textWithClass(std::string_view markup, std::string_view className) {
  Doc doc = parse(markup);
  if (!doc) return {};
  xmlNode* root = xmlDocGetRootElement(doc.get());
  ClassText result{contentOf(root), std::nullopt};
  if (xmlNode* found = firstWithClass(root, className)) result.classText = contentOf(found);
  return result;
}

std::string unescapeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    std::size_t semi = text.find(';', amp + 1);
    std::optional<std::string> value;
    if (semi != std::string_view::npos && semi - amp <= 33)
      value = referenceValue(text.substr(amp + 1, semi - amp - 1));
    if (value) {
      out += *value;
      // Goes on after the ";", so resolved text is not read again: "&amp;lt;" gives "&lt;".
      pos = semi + 1;
    } else {
      out += '&';
      // Only the "&" is passed over, so a reference right behind a stray one is still found:
      // "&x&amp;" gives "&x&".
      pos = amp + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace till::html
