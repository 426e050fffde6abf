#pragma once
// Text out of the markup the store's server sends with prices and currency symbols, through
// libxml2's HTML parser. Markup comes from outside, so the parser never loads anything from
// the network and never expands external entities; broken markup is read as well as it goes.

#include <optional>
#include <string>
#include <string_view>

namespace till::html {

// The text content of the document's root element, entities resolved and tags dropped
// ("" for an empty text or a document without a root).
std::string rootText(std::string_view markup);

// The text content of the document's body ("" when there is none).
std::string bodyText(std::string_view markup);

// The root's text content and the text content of the first element (in document order)
// whose class attribute lists className; classText is empty when no element has it.
struct ClassText {
  std::string text;
  std::optional<std::string> classText;
};
ClassText textWithClass(std::string_view markup, std::string_view className);

// Resolves character references ("&#8377;", "&#x20B9;", "&euro;", "&amp;"; every name of
// HTML5, written with its ";") and leaves everything else, tags included, as it is. An
// unknown or malformed reference stays literal.
std::string unescapeEntities(std::string_view text);

}  // namespace till::html
