#include "Database/stored_catalogue.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/byte_search.h"

namespace till {

void CatalogueSearchIndex::reserve(std::size_t products, std::size_t bytes) {
  starts_.reserve(products);
  text_.reserve(bytes);
}

ProductSearchView CatalogueSearchIndex::texts(std::size_t product) const {
  std::string_view rest = std::string_view(text_).substr(starts_[product]);
  std::string_view parts[4];
  for (std::string_view& part : parts) {
    const std::size_t end = rest.find('\0');
    part = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  return ProductSearchView{parts[0], parts[1], parts[2], parts[3]};
}

void CatalogueSearchIndex::add(const ProductSearchText& texts) {
  const std::size_t adds = texts.title.size() + texts.sku.size() + texts.slug.size() + texts.id.size() + 4;
  if (text_.size() + adds > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("The catalogue's search texts pass 4 GiB");
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  for (const std::string* t : {&texts.title, &texts.sku, &texts.slug, &texts.id}) {
    text_ += *t;
    text_ += '\0';
  }
}

std::vector<std::uint32_t> CatalogueSearchIndex::productsContaining(std::string_view query) const {
  std::vector<std::uint32_t> found;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = findBytes(text_, query, from);
    if (at == std::string_view::npos) break;
    // The product whose texts hold that byte; the scan goes on after its texts.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    const auto product = static_cast<std::uint32_t>(next - starts_.begin() - 1);
    found.push_back(product);
    if (next == starts_.end()) break;
    from = *next;
  }
  return found;
}

}  // namespace till
