#pragma once
// The stored catalogue decoded once per stored value: the products of the signed-in user's
// "/home_products_key" with the lower-cased texts the product search compares. A put under
// the key replaces the box's value object, and the next read decodes the new one; everyone
// shares the one decoded copy, which is never changed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Models/home_model/home_model.h"

namespace till {

struct ProductSearchText {
  std::string title;  // lower case; "" when absent
  std::string sku;
  std::string slug;
  std::string id;  // the product id in decimal; "" when absent
};

struct StoredCatalogue {
  std::vector<HomeData> products;
  std::vector<ProductSearchText> search;  // one per product, same order
};

// The search texts of one product (Unicode lower case).
ProductSearchText productSearchText(const HomeData& product);

// The empty catalogue (nothing stored).
std::shared_ptr<const StoredCatalogue> emptyCatalogue();

}  // namespace till
