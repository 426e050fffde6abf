#include "Database/stored_catalogue.h"

#include <algorithm>

#include "platform/byte_search.h"

namespace till {

void CatalogueSearchIndex::add(const ProductSearchText& texts) {
  starts_.push_back(text_.size());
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
