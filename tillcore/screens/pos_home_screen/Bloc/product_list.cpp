/*
 * Builds and compares lists that name products by position in a shared catalogue; comparing reads
 * no product.
 */
#include "screens/pos_home_screen/Bloc/product_list.h"

#include <algorithm>

namespace till {

// The clamp reads catalogue_, so that member must stay declared before count_. A null catalogue
// becomes the empty one.
ProductList::ProductList(std::shared_ptr<const StoredCatalogue> catalogue, std::size_t count)
    : catalogue_(catalogue ? std::move(catalogue) : emptyCatalogue()),
      count_(std::min(count, catalogue_->size())) {}

ProductList::ProductList(std::shared_ptr<const StoredCatalogue> catalogue, std::vector<std::uint32_t> picks)
    : catalogue_(catalogue ? std::move(catalogue) : emptyCatalogue()),
      picks_(std::make_shared<const std::vector<std::uint32_t>>(std::move(picks))) {}

bool ProductList::sameAs(const ProductList& other) const {
  if (catalogue_ != other.catalogue_ || size() != other.size()) return false;
  if (!picks_ && !other.picks_) return true;
  for (std::size_t i = 0; i < size(); ++i)
    if (position(i) != other.position(i)) return false;
  return true;
}

// The first 40 products continue the first 20 of the same catalogue. An empty list is continued
// only by another empty one.
bool ProductList::continues(const ProductList& other) const {
  if (sameAs(other)) return true;
  return catalogue_ == other.catalogue_ && !picks_ && !other.picks_ && !other.empty() &&
         size() > other.size();
}

std::vector<HomeData> ProductList::copy() const {
  std::vector<HomeData> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

}  // namespace till
